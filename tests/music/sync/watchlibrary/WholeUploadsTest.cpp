#include "music/sync/watchlibrary/WholeUploads.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "tests/music/sync/WatchLibrary.h"
#include "tests/support/HeldBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Music::UploadRecord;
using Strings = std::vector<std::string>;

const std::string folder = "/personal/fa";

UploadRecord::Upload upload(const std::string& key, int64_t size, const Strings& entries,
                            const std::string& playlist = "pl-1") {
    UploadRecord::Upload sent;
    sent.path = folder + "/" + key + ".sbc";
    sent.size = size;
    sent.key = key;
    sent.sourcePaths = entries;
    sent.playlistName = "Alpha of " + playlist;
    sent.identity = Music::PlaylistIdentity("machine", playlist, "database");
    return sent;
}

// The folder's listing: each audio file at the length the watch took.
WebDav::FolderContent listing(const std::vector<std::pair<std::string, uint64_t>>& files) {
    WebDav::FolderContent content;
    content.folder = std::make_shared<WebDav::ObjectInfo>();
    content.folder->path = folder;
    content.folder->isCollection = true;
    for (const auto& [key, length] : files) {
        content.children.push_back(std::make_shared<WebDav::ObjectInfo>());
        content.children.back()->path = folder + "/" + key + ".sbc";
        content.children.back()->contentLength = length;
    }
    return content;
}

// "entry key" per item, "entry -" for an item without a track.
Strings itemsOf(const std::shared_ptr<const Music::RemotePlaylist>& playlist) {
    Strings items;
    for (const auto& item : playlist->items)
        items.push_back(item->id.key + " " + (item->track ? item->track->key() : "-"));
    return items;
}

// One file is the track of several entries, and an entry sent again takes
// the later whole file; a cut or unlisted upload, or one of another
// playlist, lists nothing.
TEST(WholeUploadsTest, EachEntryTakesItsLastWholeUpload) {
    const Music::WholeUploads whole(
        {
            upload("other", 10, {"/m/Other.mp3"}, "pl-2"),
            upload("k1", 100, {"/m/One.mp3", "/m/One copy.mp3", "/m/One again.mp3"}),
            upload("k2", 200, {"/m/Two.mp3"}),
            upload("k3", 300, {"/m/One copy.mp3"}),
            upload("cut", 401, {"/m/One.mp3"}),
            upload("gone", 500, {"/m/Gone.mp3"}),
        },
        listing({{"other", 10}, {"k1", 100}, {"k2", 200}, {"k3", 300}, {"cut", 400}}));

    // Without a playlist file: the entries in the order of their first upload.
    const auto rebuilt = whole.place(nullptr, folder + "/playlist.jspf");
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->description.name, "Alpha of pl-1");
    EXPECT_EQ(rebuilt->remotePath, folder + "/playlist.jspf");
    EXPECT_EQ(itemsOf(rebuilt),
              (Strings{"/m/One.mp3 k1", "/m/One copy.mp3 k3", "/m/One again.mp3 k1", "/m/Two.mp3 k2"}));

    // Into a playlist file: only its entries without a file on the watch.
    Music::RemotePlaylist::Builder builder;
    builder.setRemotePath(folder + "/playlist.jspf");
    Music::RemoteTrack::Builder present;
    present.setKey("k9");
    present.setPath(folder + "/k9.sbc", true);
    builder.content()->addItem("/m/One again.mp3", present.build());
    builder.content()->addItem("/m/One copy.mp3", nullptr);
    builder.content()->addItem("/m/Gone.mp3", nullptr);
    builder.content()->addItem("/m/One.mp3", nullptr);
    const auto placed = whole.place(builder.build(), folder + "/playlist.jspf");
    ASSERT_TRUE(placed);
    EXPECT_EQ(itemsOf(placed),
              (Strings{"/m/One again.mp3 k9", "/m/One copy.mp3 k3", "/m/Gone.mp3 -", "/m/One.mp3 k1"}));
}

// The texts that the entries of a playlist hold: a text that entries share
// counts once, a copy in each entry each time.
size_t textBytesOf(const Music::RemotePlaylist& playlist) {
    testsupport::HeldBytes held;
    const auto shared = [&held](const Music::SharedText& text) { held.text(text.str(), &text, sizeof(text)); };
    for (const auto& item : playlist.items) {
        held.text(item->id.key);
        held.text(item->id.text);
        const Music::RemoteTrackPtr& track = item->track;
        if (!track)
            continue;
        shared(track->metadata.title);
        shared(track->metadata.artist);
        shared(track->metadata.album);
        shared(track->path);
        held.text(track->key(), track.get(), sizeof(Music::RemoteTrack));
    }
    return held.bytes();
}

// One upload is the track of every entry it names, and each entry takes a
// track object of its own: the tracks share the upload's key, path and
// metadata, so that their texts stay within the bytes the upload names
// them in, however many they are.
TEST(WholeUploadsTest, TheTracksOfOneUploadShareItsTexts) {
    Strings entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back("e" + std::to_string(i));
    const std::string key(200, 'k');
    UploadRecord::Upload sent = upload(key, 100, entries);
    sent.metadata.title = std::string(4096, 't');
    size_t named = sent.path.size() + sent.key.size() + sent.metadata.title.size();
    for (const std::string& entry : entries)
        named += entry.size();

    const Music::WholeUploads whole({sent}, listing({{key, 100}}));
    const auto rebuilt = whole.place(nullptr, folder + "/playlist.jspf");
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(rebuilt->tracks.size(), entries.size());
    EXPECT_EQ(rebuilt->tracks.back()->key(), key);
    EXPECT_EQ(rebuilt->tracks.back()->path, sent.path);
    EXPECT_LT(textBytesOf(*rebuilt), 2 * named);
}

// A damaged record can give an upload a key of any length and name it in
// many entries, and every entry of the playlist file written from it holds
// the key, in a track of its own. A key longer than any content key is no
// key, and its line lists nothing: the library writes no playlist file from
// it, and the file goes as any file no playlist lists. Of the entries the
// first the record keeps are listed, so that however many a line names, the
// playlist file holds no more than that many ordinary entries.
TEST(WholeUploadsTest, APlaylistFileWrittenFromTheRecordHoldsOrdinaryEntries) {
    const size_t longest = UploadRecord::kLongestKey;
    const struct {
        const char* name;
        std::string key;
        std::string file;
        int entries;
        bool listed;
    } cases[] = {
        {"a key its file is not named after", std::string(4096, 'k'), folder + "/k.sbc", 500, false},
        {"a key longer than any content key", std::string(longest + 1, 'k'),
         folder + "/" + std::string(longest + 1, 'k') + ".sbc", 500, false},
        {"the longest key the record takes", std::string(longest, 'k'),
         folder + "/" + std::string(longest, 'k') + ".sbc", 500, true},
        {"a key naming 8,000 entries", std::string(32, 'k'), folder + "/" + std::string(32, 'k') + ".sbc", 8000,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        synctest::WatchFixture fixture;
        ASSERT_TRUE(fixture.open(synctest::Transport::Plain));
        fixture.watch.addFolder(folder);
        fixture.watch.addFile(c.file, synctest::audio("k"));
        std::string line = "{\"path\":\"" + c.file + "\",\"size\":" + std::to_string(synctest::audio("k").size()) +
                           ",\"key\":\"" + c.key + "\",\"title\":\"T\",\"duration\":1,\"sources\":[";
        for (int i = 0; i < c.entries; ++i)
            line += std::string(i ? "," : "") + "\"/music/" + std::to_string(i) + ".mp3\"";
        line += "],\"playlist\":\"Long\",\"device\":\"machine\",\"id\":\"pl-1\"}\n";
        const std::string record = testsupport::rootPath(std::string(c.name) + ".uploads");
        testsupport::writeFile(record, line);

        const auto cache = Music::PersonalMusicCache::create();
        cache->setUploadRecord(std::make_shared<UploadRecord>(record));
        WebDav::Client client = fixture.client();
        ASSERT_FALSE(cache->update(client).hasError());
        size_t sent = 0;
        for (const auto& request : fixture.watch.requests()) {
            if (request.method == "PUT" && request.target == folder + "/playlist.jspf")
                sent = std::max(sent, request.body.size());
        }
        ASSERT_EQ(cache->loadedPlaylists().size(), c.listed ? 1u : 0u);
        EXPECT_EQ(fixture.watch.exists(c.file), c.listed);
        if (!c.listed) {
            EXPECT_EQ(sent, 0u);
            continue;
        }
        const auto listed = cache->loadedPlaylists().begin()->second;
        EXPECT_EQ(listed->items.size(), std::min(size_t(c.entries), UploadRecord::kMostEntries));
        // An entry holds the key and the file's name twice beside its short
        // texts.
        EXPECT_LT(sent, UploadRecord::kMostEntries * size_t(512));
    }
}

}  // namespace
