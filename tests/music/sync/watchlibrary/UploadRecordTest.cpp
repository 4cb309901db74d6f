#include "music/sync/watchlibrary/UploadRecord.h"

#include "tests/support/TestSupport.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include "platform/KnownFolders.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Music::UploadRecord;
using Strings = std::vector<std::string>;

UploadRecord::Upload upload(const std::string& key, const std::string& folder = "fa") {
    UploadRecord::Upload sent;
    sent.path = "/personal/" + folder + "/" + key + ".sbc";
    sent.size = 100;
    sent.key = key;
    sent.metadata.title = "Title of " + key;
    sent.metadata.artist = "Artist";
    sent.metadata.album = "Album";
    sent.metadata.duration = 215;
    sent.sourcePaths = {"/music/" + key + ".mp3"};
    sent.playlistName = "Alpha";
    sent.identity = Music::PlaylistIdentity("machine", "pl-1", "/home/u/Alpha.m3u");
    return sent;
}

// Every upload the record holds, in the order of its folders.
std::vector<UploadRecord::Upload> everyUpload(UploadRecord& record) {
    std::vector<UploadRecord::Upload> all;
    record.retain([&all](const UploadRecord::Upload& held) {
        all.push_back(held);
        return true;
    });
    return all;
}

Strings keysIn(const std::string& file) {
    UploadRecord record(file);
    Strings keys;
    for (const UploadRecord::Upload& held : everyUpload(record))
        keys.push_back(held.key);
    return keys;
}

// The record's line for an upload, as an earlier version of the program wrote it.
std::string lineFor(const std::string& path, int64_t size, const std::string& key) {
    return "{\"path\":\"" + path + "\",\"size\":" + std::to_string(size) + ",\"key\":\"" + key +
           "\",\"sources\":[\"/music/" + key + ".mp3\"],\"playlist\":\"Alpha\",\"device\":\"machine\",\"id\":\"pl-1\"}";
}

TEST(UploadRecordTest, ALineCutShortIsSkippedAloneAndTheNextAppendsStay) {
    struct Case {
        const char* name;
        // The bytes of b's line that the abrupt end left.
        size_t kept;
        Strings read;
    } cases[] = {
        {"cut after its first byte", 1, {"a", "c", "d"}},
        {"cut in the middle", 40, {"a", "c", "d"}},
        {"cut just before its line's end", std::string::npos, {"a", "b", "c", "d"}},
        {"nothing of it written", 0, {"a", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = testsupport::rootPath(std::string(c.name) + ".uploads");
        {
            UploadRecord record(file);
            record.append(upload("a"));
        }
        const uintmax_t before = std::filesystem::file_size(file);
        {
            UploadRecord record(file);
            record.append(upload("b"));
        }
        const uintmax_t whole = std::filesystem::file_size(file);
        std::filesystem::resize_file(file, c.kept == std::string::npos ? whole - 1 : before + c.kept);
        {
            UploadRecord record(file);
            record.append(upload("c"));
            record.append(upload("d"));
        }
        EXPECT_EQ(keysIn(file), c.read);
        // A record replaced whole after that reads the same.
        UploadRecord record(file);
        record.retain([](const UploadRecord::Upload& held) { return held.key != "a"; });
        EXPECT_EQ(keysIn(file), Strings(c.read.begin() + 1, c.read.end()));
    }
}

// A file that cannot be replaced (a folder in its place: no file renames
// over one, whoever runs the test) leaves the record as the file is, so that
// the next call still finds everything to forget.
TEST(UploadRecordTest, ARecordThatCannotBeRewrittenKeepsWhatItsFileHolds) {
    const std::string file = testsupport::rootPath("kept.uploads");
    UploadRecord record(file);
    record.append(upload("a", "fa"));
    record.append(upload("b", "fb"));
    const std::string bytes = testsupport::readFile(file);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);

    const auto withoutFa = [](const UploadRecord::Upload& held) { return held.path.rfind("/personal/fa/", 0) != 0; };
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(record.retain(withoutFa));
        EXPECT_EQ(record.uploadsIn("/personal/fa").size(), 1u);
        EXPECT_EQ(record.uploadsIn("/personal/fb").size(), 1u);
    }

    // Once the file can be replaced again, it is.
    std::filesystem::remove(file);
    testsupport::writeFile(file, bytes);
    EXPECT_TRUE(record.retain(withoutFa));
    EXPECT_TRUE(record.uploadsIn("/personal/fa").empty());
    EXPECT_EQ(keysIn(file), Strings{"b"});
}

TEST(UploadRecordTest, TextsReadBackByteForByte) {
    const std::string texts[] = {
        std::string("/home/u/Caf\xe9.m3u"),         // Latin-1
        std::string("\xc0\xaf"),                    // an overlong "/"
        std::string("\xed\xa0\x80"),                // a surrogate's half
        std::string("\xf4\x90\x80\x80"),            // beyond U+10FFFF
        std::string("\xe2\x82"),                    // a character cut short
        std::string("\x80 alone"),                  // a continuation byte alone
        // UTF-8 from here on: a zero byte and what JSON escapes, and
        // characters of two, three and four bytes.
        std::string("a\0b\x01\"\\\n", 7),
        std::string("Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9d\x84\x9e"),
    };
    const size_t firstUtf8 = 6;
    const std::string file = testsupport::rootPath("texts.uploads");
    std::vector<UploadRecord::Upload> sent;
    {
        UploadRecord record(file);
        for (size_t i = 0; i < std::size(texts); ++i) {
            UploadRecord::Upload one = upload("k" + std::to_string(i));
            one.identity = Music::PlaylistIdentity(texts[i], texts[i], texts[i]);
            one.metadata.title = one.metadata.artist = one.metadata.album = one.playlistName = texts[i];
            one.sourcePaths = {texts[i], "/music/plain.mp3"};
            one.path = "/personal/" + texts[i] + "/k" + std::to_string(i) + ".sbc";
            if (texts[i].find_first_of(std::string("/\n\0", 3)) != std::string::npos)
                one.path = "/personal/fa/k" + std::to_string(i) + ".sbc";
            record.append(one);
            sent.push_back(one);
        }
    }
    UploadRecord record(file);
    std::vector<UploadRecord::Upload> read;
    for (const UploadRecord::Upload& one : sent) {
        for (const UploadRecord::Upload& held : record.uploadsIn(WebDav::Path(one.path).parent())) {
            if (held.key == one.key)
                read.push_back(held);
        }
    }
    ASSERT_EQ(read.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(texts[i]));
        EXPECT_EQ(read[i].path, sent[i].path);
        EXPECT_EQ(read[i].metadata.title, sent[i].metadata.title);
        EXPECT_EQ(read[i].metadata.artist, sent[i].metadata.artist);
        EXPECT_EQ(read[i].metadata.album, sent[i].metadata.album);
        EXPECT_EQ(read[i].playlistName, sent[i].playlistName);
        EXPECT_EQ(read[i].sourcePaths, sent[i].sourcePaths);
        EXPECT_EQ(read[i].identity.text, sent[i].identity.text);
        EXPECT_EQ(read[i].identity.sourceLocation, sent[i].identity.sourceLocation);
    }
    // UTF-8 lines keep the form earlier versions read; in the others the path
    // is no string, so that those versions skip the line instead of reading
    // other texts than were written.
    std::vector<std::string> lines;
    const std::string written = testsupport::readFile(file);
    for (size_t start = 0; start < written.size();) {
        const size_t end = written.find('\n', start);
        lines.push_back(written.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), std::size(texts));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("\"path\":\"/personal/") != std::string::npos, i >= firstUtf8) << lines[i];
}

// The key a line would have for its file: its name without ".sbc".
std::string keyNaming(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string extension = ".sbc";
    return name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0
               ? name.substr(0, name.size() - extension.size())
               : name;
}

TEST(UploadRecordTest, OnlyAudioFilesOfAPlaylistFolderNamedAfterTheirKeyAreRead) {
    const std::string refusedPaths[] = {
        "/personal/fa/playlist.jspf", "/personal/playlists.jspf", "/personal/fa",  "/personal/fa/sub/k.sbc",
        "/other/fa/k.sbc",            "/personal/../k.sbc",       "/personal/fa/.sbc", "personal/fa/k.sbc",
        "/personal/fa/k.sbc/",        "/personal/fa/k.sbc.part",  "/personal/./k.sbc",
        "/personal/fa//k.sbc",        "//personal/fa/k.sbc",
    };
    // Path and key: the file of another key, and a key longer than any
    // content key.
    const size_t longest = UploadRecord::kLongestKey;
    std::vector<std::pair<std::string, std::string>> refused = {
        {"/personal/fa/k.sbc", "j"},
        {"/personal/fa/k.sbc", "k.sbc"},
        {"/personal/fa/" + std::string(longest + 1, 'k') + ".sbc", std::string(longest + 1, 'k')},
    };
    for (const std::string& path : refusedPaths)
        refused.emplace_back(path, keyNaming(path));
    const Strings read = {"good", std::string(longest, 'k')};
    // As lines of the file and as appends.
    std::string text;
    for (const std::string& key : read)
        text += lineFor("/personal/fa/" + key + ".sbc", 10, key) + "\n";
    for (const auto& [path, key] : refused)
        text += lineFor(path, 10, key) + "\n";
    const std::string file = testsupport::rootPath("shapes.uploads");
    testsupport::writeFile(file, text);
    EXPECT_EQ(keysIn(file), read);

    const std::string appended = testsupport::rootPath("appended.uploads");
    {
        UploadRecord record(appended);
        for (const auto& [path, key] : refused) {
            UploadRecord::Upload one = upload(key);
            one.path = path;
            record.append(one);
        }
        for (const std::string& key : read)
            record.append(upload(key));
        EXPECT_EQ(everyUpload(record).size(), read.size());
    }
    EXPECT_EQ(keysIn(appended), read);
}

// Every upload of a playlist notes the playlist, and a damaged library can
// give it a name or an id of any length, and a track long texts named by
// many entries: a line keeps the texts as the watch is given them and each
// entry once, up to a bound, and no playlist whose identity is longer than
// any. Lines an earlier version wrote read the same way, and the file is
// replaced by what was read.
TEST(UploadRecordTest, ALineHoldsBoundedTextsWhateverThePlaylistIs) {
    const size_t bound = Music::TrackMetadata::kLongestText;
    const std::string longText(100 * 1000, 'x');
    Strings named;
    Strings kept;
    for (size_t i = 0; i < 3 * UploadRecord::kMostEntries; ++i) {
        named.push_back("/music/" + std::to_string(i % (2 * UploadRecord::kMostEntries)) + ".mp3");
        if (i < UploadRecord::kMostEntries)
            kept.push_back(named.back());
    }
    const std::string longId(400 * 1000, 'P');
    const int uploads = 20;
    const std::string file = testsupport::rootPath("bounded.uploads");
    {
        UploadRecord record(file);
        for (int i = 0; i < uploads; ++i) {
            UploadRecord::Upload sent = upload("k" + std::to_string(i));
            sent.playlistName = longText;
            sent.metadata.title = sent.metadata.artist = sent.metadata.album = longText;
            sent.sourcePaths = named;
            record.append(sent);
        }
        UploadRecord::Upload sent = upload("long-id", "fb");
        sent.identity = Music::PlaylistIdentity("machine", longId, "");
        record.append(sent);
        EXPECT_TRUE(record.uploadsIn("/personal/fb").empty());
    }
    const size_t entryBytes = kept.back().size() + 3;
    EXPECT_LT(std::filesystem::file_size(file), uploads * (4 * bound + UploadRecord::kMostEntries * entryBytes + 512));

    // As an earlier version wrote them: the long texts whole, and a line of
    // a playlist whose id is no id.
    std::string sources;
    for (const std::string& entry : named)
        sources += (sources.empty() ? "\"" : ",\"") + entry + "\"";
    const auto earlier = [&](const std::string& key, const std::string& id) {
        return "{\"path\":\"/personal/fc/" + key + ".sbc\",\"size\":10,\"key\":\"" + key + "\",\"title\":\"" +
               longText + "\",\"sources\":[" + sources + "],\"playlist\":\"" + longText +
               "\",\"device\":\"machine\",\"id\":\"" + id + "\"}\n";
    };
    testsupport::writeFile(file, testsupport::readFile(file) + earlier("old", "pl-1") + earlier("old-long-id", longId));

    UploadRecord record(file);
    std::vector<UploadRecord::Upload> read = record.uploadsIn("/personal/fa");
    EXPECT_EQ(read.size(), size_t(uploads));
    const std::vector<UploadRecord::Upload> earlierRead = record.uploadsIn("/personal/fc");
    ASSERT_EQ(earlierRead.size(), 1u);
    EXPECT_EQ(earlierRead[0].key, "old");
    read.push_back(earlierRead[0]);
    for (const UploadRecord::Upload& held : read) {
        SCOPED_TRACE(held.key);
        EXPECT_EQ(held.playlistName, longText.substr(0, bound));
        EXPECT_EQ(held.metadata.title, longText.substr(0, bound));
        EXPECT_EQ(held.sourcePaths, kept);
    }
    EXPECT_TRUE(record.uploadsIn("/personal/fb").empty());
    // The file holds what was read, so that the next start reads no more.
    EXPECT_LT(std::filesystem::file_size(file),
              (uploads + 1) * (4 * bound + UploadRecord::kMostEntries * entryBytes + 512));
    EXPECT_EQ(UploadRecord(file).uploadsIn("/personal/fc").size(), 1u);
}

// The bound holds the identity's three parts with their two separators,
// noted or read, in either form of a line's texts; without a device the
// identity's text is empty, and its other parts count all the same.
TEST(UploadRecordTest, APlaylistIdentityIsBoundedByItsParts) {
    const size_t bound = UploadRecord::kLongestIdentity;
    const std::string machine = "machine";
    const size_t idAtBound = bound - 2 - machine.size();
    const struct {
        const char* name;
        std::string device;
        std::string id;
        std::string location;
        bool kept;
    } cases[] = {
        {"at the bound", machine, std::string(idAtBound, 'P'), "", true},
        {"at the bound, as bytes", machine, "\xff" + std::string(idAtBound - 1, 'P'), "", true},
        {"a byte over", machine, std::string(idAtBound + 1, 'P'), "", false},
        {"a byte over, as bytes", machine, "\xff" + std::string(idAtBound, 'P'), "", false},
        {"a long location", machine, "", std::string(bound, 'L'), false},
        {"no device", "", std::string(bound, 'P'), "/home/u/Alpha.m3u", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string file = testsupport::rootPath("identity" + std::to_string(i) + ".uploads");
        UploadRecord::Upload sent = upload("k" + std::to_string(i));
        sent.identity = Music::PlaylistIdentity(c.device, c.id, c.location);
        {
            UploadRecord record(file);
            record.append(sent);
            EXPECT_EQ(record.uploadsIn("/personal/fa").size(), c.kept ? 1u : 0u);
        }
        // As an earlier version wrote it, whatever its length.
        if (!c.kept && c.id.find('\xff') == std::string::npos)
            testsupport::writeFile(file, "{\"path\":\"" + sent.path + "\",\"size\":100,\"key\":\"" + sent.key +
                                             "\",\"device\":\"" + c.device + "\",\"id\":\"" + c.id +
                                             "\",\"location\":\"" + c.location + "\"}\n");
        const std::vector<UploadRecord::Upload> read = UploadRecord(file).uploadsIn("/personal/fa");
        ASSERT_EQ(read.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(read[0].identity.sourceId, c.id);
        }
    }
}

TEST(UploadRecordTest, WhatIsNoRegularFileWhereTheRecordLivesIsLeftAlone) {
    enum Kind { Fifo, Folder, LinkToFifo };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"fifo", Fifo}, {"folder", Folder}, {"link to a fifo", LinkToFifo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = testsupport::rootPath(std::string(c.name) + ".uploads");
        const std::string fifo = testsupport::rootPath(std::string(c.name) + ".fifo");
        switch (c.kind) {
        case Fifo:
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            break;
        case Folder:
            std::filesystem::create_directories(file);
            break;
        case LinkToFifo:
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            std::filesystem::create_symlink(fifo, file);
            break;
        }
        // Reading and appending return at once, and neither changes it.
        EXPECT_TRUE(UploadRecord(file).uploadsIn("/personal/fa").empty());
        UploadRecord record(file);
        record.append(upload("a"));
        EXPECT_EQ(record.uploadsIn("/personal/fa").size(), 1u);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(),
                  c.kind == Fifo     ? std::filesystem::file_type::fifo
                  : c.kind == Folder ? std::filesystem::file_type::directory
                                     : std::filesystem::file_type::symlink);
    }
}

// What a replacing write of a record or of the notes of a watch's folders
// left behind is swept, whether or not the file it replaced is still there.
TEST(UploadRecordTest, WhatReplacingWritesLeftBehindIsSwept) {
    const std::string folder = platform::KnownFolders::localAppData() + "/MovaroLumbra/WatchUploads/";
    const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const char* leftover : {"0a1b.uploads.tmp-Zq81Lm", "0a1b.folders.tmp-Zq81Lm"}) {
        testsupport::writeFile(folder + leftover, "left");
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, (folder + leftover).c_str(), hourAgo, 0)) << leftover;
    }
    EXPECT_EQ(UploadRecord::removeLeftovers(), 2);
}

}  // namespace
