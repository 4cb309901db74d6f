/*
 * These tests drive the JSPF writer and the JSPF readers against each other and against literal
 * documents. Small builders turn short arguments into remote tracks and playlists, the writer
 * turns those into text, and the tests compare that text byte for byte or hand it to a parser
 * together with a fixed map of file sizes that plays the watch's folder. Durations are held in
 * seconds and written in milliseconds, and the document's identifier is a hash of its own text, so
 * a change in member order, escaping or rounding shows up as a different identifier. The reader
 * tests use hand-written JSON for forms the writer does not produce, and separate documents that
 * read as an empty playlist from those that read as none.
 */
#include "music/sync/jspf/JSPFReader.h"

#include "music/audio/TrackMetadata.h"
#include "music/sync/jspf/JSPFSerializer.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/jspf/PersonalPlaylistParser.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Music::RemotePlaylist;
using Music::RemoteTrack;
using Music::RemoteTrackPtr;
using Music::JSPF::PersonalPlaylistParser;

// Gives an empty string for a null result, so a writer that returned nothing makes a text
// comparison fail instead of crashing the test.
std::string textOf(const std::shared_ptr<Music::JSPF::SerializedData>& data) {
    return data ? std::string(data->data.begin(), data->data.end()) : std::string();
}

// Upper-case MD5 hex, computed here independently of the writer.
std::string md5(const std::string& text) {
    // The buffer has room for the largest digest OpenSSL knows; length tells how many bytes MD5
    // filled, and the loop below formats just those.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminating zero that snprintf adds.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // The zero padding keeps small bytes two digits wide: 0x0A gives "0A", not "A", so the
        // sixteen digest bytes give 32 characters.
        std::snprintf(pair, sizeof(pair), "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

// The document as written, checked against the identifier rule: it is the
// MD5 of the same text without the identifier member.
void expectDocument(const std::shared_ptr<Music::JSPF::SerializedData>& data, const std::string& before,
                    const std::string& after) {
    // The ASSERT leaves this helper alone, not the calling test, so a caller that goes on to use
    // data must allow for it being null.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->identifier, md5(before + after));
    // The caller splits the expected text where the identifier belongs. The parts joined directly
    // are what is hashed; with the identifier member and its comma put between them they are what
    // is written.
    EXPECT_EQ(textOf(data), before + "\"identifier\":\"" + data->identifier + "\"," + after);
}

// Builds a remote track with fixed artist and album, so the tests vary just the key, path, title
// and duration. An empty path stands for a track that has no place on the watch; the writer tests
// rely on such a track being left out of the track list.
RemoteTrackPtr track(const std::string& key, const std::string& path, const std::string& title, int seconds,
                     bool present = true) {
    RemoteTrack::Builder builder;
    builder.track()->metadata.title = title;
    builder.track()->metadata.artist = "Ar";
    builder.track()->metadata.album = "Al";
    builder.track()->metadata.duration = seconds;
    builder.setKey(key);
    builder.setPath(path, present);
    return builder.build();
}

// Builds a playlist from pairs of source key and track. A null track is allowed and makes an item
// that names its source without having a file on the watch. The path decides the folder against
// which the writer shortens the track locations.
std::shared_ptr<const RemotePlaylist> playlist(const std::vector<std::pair<std::string, RemoteTrackPtr>>& items,
                                               const std::string& name = "Mix",
                                               const std::string& path = "/personal/f1/playlist.jspf") {
    RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("machine", "pl-1", "database");
    builder.playlist()->description.name = name;
    builder.setRemotePath(path);
    for (const auto& item : items)
        builder.content()->addItem(item.first, item.second);
    return builder.build();
}

// The watch's files as a folder listing would give them.
class Files : public PersonalPlaylistParser::Delegate {
public:
    explicit Files(std::map<std::string, uint64_t> sizes) : sizes_(std::move(sizes)) {}

    // Answers from the map by full path and gives null for a path it does not hold, which the
    // parser turns into a missing track. No folder check is made here, so a file outside the
    // playlist's folder can be found too.
    std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const override {
        asked.push_back(path.str());
        const auto found = sizes_.find(path.str());
        if (found == sizes_.end())
            return nullptr;
        auto info = std::make_shared<WebDav::ObjectInfo>();
        info->path = path;
        info->contentLength = found->second;
        return info;
    }

    // Paths asked for, in call order, including those that were not found. It is mutable because
    // the delegate's method is const, and public so that a test can check which lookups the parser
    // made.
    mutable std::vector<std::string> asked;

private:
    std::map<std::string, uint64_t> sizes_;
};

// The second item has no track, so it adds nothing to numTracks or duration (one track of 100
// seconds gives 1 and 100000) but still appears among the sourcetracks, without localpath or
// quality. The location is "KA.sbc" because it is relative to the playlist's folder /personal/f1.
TEST(JSPFWriterTest, UserPlaylistIsWrittenByteForByte) {
    auto a = track("KA", "/personal/f1/KA.sbc", "A", 100);
    const auto data = Music::JSPF::writePlaylist(playlist({{"/m/a.mp3", a}, {"/m/b.mp3", nullptr}}));
    expectDocument(data, "{\"playlist\":{",
                   "\"capabilities\":3,\"creator\":\"Movaro\",\"duration\":100000,\"numTracks\":1,"
                   "\"playlistType\":1,\"title\":\"Mix\",\"track\":[{\"identifier\":\"KA\",\"album\":\"Al\","
                   "\"creator\":\"Ar\",\"duration\":100000,\"location\":[\"KA.sbc\"],\"title\":\"A\"}],"
                   "\"identity\":{\"sourcedevice\":\"machine\",\"sourceplaylistId\":\"pl-1\","
                   "\"sourceplaylistlocation\":\"database\",\"sourcetracks\":[{\"localpath\":\"KA.sbc\","
                   "\"quality\":1,\"sourcepath\":\"/m/a.mp3\"},{\"sourcepath\":\"/m/b.mp3\"}],\"version\":\"2.0\"}}}");
    // A fixed value besides the computed one: it fails if the written text and the expected text
    // above are ever changed together, which the comparison by itself would accept.
    EXPECT_EQ(data->identifier, "3148D05C7A232FF379CA980C85307208");
    EXPECT_EQ(Music::JSPF::readIdentifier(textOf(data)), data->identifier);
    EXPECT_EQ(Music::JSPF::writePlaylist(nullptr), nullptr);
}

TEST(JSPFWriterTest, IdentifierFollowsEveryWrittenField) {
    auto a = track("KA", "/personal/f1/KA.sbc", "A", 100);
    auto b = track("KB", "/personal/f1/KB.sbc", "B", 50);
    const std::string base = Music::JSPF::writePlaylist(playlist({{"a", a}, {"b", b}}))->identifier;
    // Writing equal content a second time must give the same identifier; otherwise the inequality
    // checks below would prove nothing.
    EXPECT_EQ(base, Music::JSPF::writePlaylist(playlist({{"a", a}, {"b", b}}))->identifier);

    // One change at a time: the playlist's name, the order of its items, and one track's duration
    // by a single second, from 50 to 51.
    const std::string changed[] = {
        Music::JSPF::writePlaylist(playlist({{"a", a}, {"b", b}}, "Other"))->identifier,
        Music::JSPF::writePlaylist(playlist({{"b", b}, {"a", a}}))->identifier,
        Music::JSPF::writePlaylist(playlist({{"a", a}, {"b", track("KB", "/personal/f1/KB.sbc", "B", 51)}}))
            ->identifier,
    };
    for (const std::string& identifier : changed)
        EXPECT_NE(identifier, base);
}

TEST(JSPFWriterTest, PlaylistWithoutTrackPathsListsOnlyItsSources) {
    // The track has a key and a duration of 100 seconds but no path. Both counters must therefore
    // be zero, and its source entry must carry no localpath, just like the entry whose track is
    // null.
    auto unplaced = track("KA", "", "A", 100);
    const std::string text = textOf(Music::JSPF::writePlaylist(playlist({{"a", unplaced}, {"b", nullptr}})));
    EXPECT_NE(text.find("\"duration\":0,\"numTracks\":0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"track\":[],"), std::string::npos) << text;
    // The exact array also proves that no other member is written for these sources, and that
    // their order is that of the items.
    EXPECT_NE(text.find("\"sourcetracks\":[{\"sourcepath\":\"a\"},{\"sourcepath\":\"b\"}]"), std::string::npos)
        << text;
}

TEST(JSPFWriterTest, AllTracksAndMasterPlaylistsAreWrittenByteForByte) {
    // KB has no path and is left out, so the duration is 1 + 3 seconds, written as 4000, and
    // numTracks is 2. This list's locations keep the folder, as in "f1/KA.sbc", since tracks of
    // several folders stand in one document.
    const auto all = Music::JSPF::writeAllTracksPlaylist(
        {track("KA", "/personal/f1/KA.sbc", "A", 1), track("KB", "", "B", 2), track("KC", "/personal/f2/KC.sbc", "C", 3)});
    expectDocument(all, "{\"playlist\":{",
                   "\"capabilities\":15,\"creator\":\"Movaro\",\"duration\":4000,\"numTracks\":2,"
                   "\"playlistType\":9,\"title\":\"Personal music all tracks playlist\",\"track\":["
                   "{\"identifier\":\"KA\",\"album\":\"Al\",\"creator\":\"Ar\",\"duration\":1000,"
                   "\"location\":[\"f1/KA.sbc\"],\"title\":\"A\"},"
                   "{\"identifier\":\"KC\",\"album\":\"Al\",\"creator\":\"Ar\",\"duration\":3000,"
                   "\"location\":[\"f2/KC.sbc\"],\"title\":\"C\"}]}}");

    auto master = std::make_shared<Music::MasterPlaylist>();
    // The second entry has no path, so there is nothing to point the watch at, and the expected
    // document holds the first entry alone.
    master->entries = {{"One", "/personal/f1/playlist.jspf", "ID1"}, {"None", "", "ID2"}};
    const auto written = Music::JSPF::writeMasterPlaylist(master, "/personal");
    expectDocument(written, "{\"playlist\":{",
                   "\"creator\":\"Movaro\",\"title\":\"Personal music master playlist\",\"track\":["
                   "{\"identifier\":\"ID1\",\"location\":[\"f1/playlist.jspf\"],\"title\":\"One\"}]}}");
    EXPECT_EQ(Music::JSPF::writeMasterPlaylist(nullptr, "/personal"), nullptr);

    // No tracks still gives a document that says so, unlike a null master playlist, which gives no
    // document.
    const auto empty = Music::JSPF::writeAllTracksPlaylist({});
    EXPECT_NE(textOf(empty).find("\"numTracks\":0"), std::string::npos);
}

// Every entry of a playlist file holds its track's texts, and a damaged
// library can name one long title in hundreds of entries, each its own track
// object: the watch is given each text up to a bound, cut before a character
// that would cross it, and reads back what the local track holds as the same.
TEST(JSPFWriterTest, LongTextsAreCutAtACharacterSoThatTheDocumentStaysInProportion) {
    // The bound counts bytes, not characters, which is why the cases below use characters of two
    // and four bytes.
    const size_t bound = Music::TrackMetadata::kLongestText;
    const std::string e = "\xc3\xa9";                 // two bytes
    const std::string clef = "\xf0\x9d\x84\x9e";       // four bytes
    const struct {
        const char* name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"at the bound", std::string(bound, 'a'), std::string(bound, 'a')},
        {"one byte past it", std::string(bound + 1, 'a'), std::string(bound, 'a')},
        {"a character ending at it", std::string(bound - 2, 'a') + e, std::string(bound - 2, 'a') + e},
        {"a character across it", std::string(bound - 1, 'a') + e, std::string(bound - 1, 'a')},
        {"a four-byte one across it", std::string(bound - 3, 'a') + clef, std::string(bound - 3, 'a')},
        {"no UTF-8", std::string(bound + 8, '\x80'), std::string(bound - 3, '\x80')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The title goes through the writer and back through the parser, so the check is on what a
        // later run would read from the watch, not on the cut text alone.
        const auto written = track("K", "/personal/f1/K.sbc", c.text, 10);
        const std::string text = textOf(Music::JSPF::writePlaylist(playlist({{"a", written}})));
        const auto parsed = Music::JSPF::parsePersonalPlaylist(text, "/personal/f1/playlist.jspf",
                                                               Files({{"/personal/f1/K.sbc", 1}}));
        ASSERT_TRUE(parsed.playlist);
        ASSERT_EQ(parsed.playlist->tracks.size(), 1u);
        const Music::TrackMetadata& read = parsed.playlist->tracks[0]->metadata;
        EXPECT_EQ(read.title, c.kept);
        // The uncut local title and the cut one read back must count as equal, or a track with a
        // long title would look changed after being written.
        EXPECT_TRUE(read.sameOnWatch(written->metadata));
    }

    // 400 entries, each its own track object of one file, with a 20,000-byte
    // title, artist and album: the texts cost no more than the bound each.
    const std::string longText(20000, 't');
    std::vector<std::pair<std::string, RemoteTrackPtr>> items;
    std::vector<RemoteTrackPtr> tracks;
    for (int i = 0; i < 400; ++i) {
        // A new builder for each round makes 400 separate track objects that share key and path,
        // so nothing can be saved by recognising the same object.
        RemoteTrack::Builder builder;
        builder.track()->metadata.title = builder.track()->metadata.artist = builder.track()->metadata.album = longText;
        builder.setKey("K");
        builder.setPath("/personal/f1/K.sbc", true);
        tracks.push_back(builder.build());
        items.emplace_back("e" + std::to_string(i), tracks.back());
    }
    // Room for the three texts at their bound plus 200 bytes for the keys, punctuation and source
    // entry. Uncut, one entry's texts alone would take 60,000 bytes.
    const size_t perEntry = 3 * bound + 200;
    EXPECT_LT(Music::JSPF::writePlaylist(playlist(items))->data.size(), items.size() * perEntry);
    EXPECT_LT(Music::JSPF::writeAllTracksPlaylist(tracks)->data.size(), tracks.size() * perEntry);
}

// The expected order is identifier first, identity last and the other keys between them in byte
// order, so "B" comes before "a". The members are set in a different order here so that insertion
// order cannot pass by accident.
TEST(JSPFSerializerTest, ValuesAreWrittenCompactWithTheKeyRuleAndExactEscapes) {
    Json::Value object(Json::objectValue);
    object["zeta"] = Json::Value();
    object["identity"] = true;
    object["b"] = Json::Int64(-12);
    // The largest unsigned 64-bit value, which would come out negative or rounded if it went
    // through a signed integer or a double.
    object["identifier"] = Json::UInt64(18446744073709551615ull);
    object["a"] = Json::Value(Json::arrayValue);
    object["a"].append(false);
    // Covers the short escapes, control characters without a short form, and bytes that must pass
    // unescaped, such as 0x7f and UTF-8. The zero byte is appended separately because building a
    // string from the literal would stop at it.
    object["a"].append(std::string("q\"b\\ \b\f\n\r\t\x01\x1f\x7f caf\xc3\xa9 \xe2\x82\xac") + std::string(1, '\0'));
    object["B"] = Json::Value(Json::objectValue);
    // The old content must be gone afterwards: the function replaces the text and does not append
    // to it.
    std::string text = "junk";
    Music::JSPF::toJsonText(object, text);
    EXPECT_EQ(text, "{\"identifier\":18446744073709551615,\"B\":{},"
                    "\"a\":[false,\"q\\\"b\\\\ \\b\\f\\n\\r\\t\\u0001\\u001f\x7f caf\xc3\xa9 \xe2\x82\xac\\u0000\"],"
                    "\"b\":-12,\"zeta\":null,\"identity\":true}");
    EXPECT_EQ(Music::JSPF::md5Hex(object), md5(text));

    EXPECT_TRUE(Music::JSPF::keyLess("identifier", "a"));
    EXPECT_TRUE(Music::JSPF::keyLess("zz", "identity"));
    // A key is not less than itself. Sorting needs such a strict order, and the special treatment
    // of "identity" must not break it.
    EXPECT_FALSE(Music::JSPF::keyLess("identity", "identity"));
    // A playlist must be a JSON object; an array cannot take an identifier member, so the result
    // is null.
    EXPECT_EQ(Music::JSPF::serialize(Json::Value(Json::arrayValue)), nullptr);

    // A document is the playlist under "playlist", its identifier (the MD5
    // of the document without one) its first member, whether the playlist
    // held one before or not, or no member at all.
    Json::Value unnamed = object;
    unnamed.removeMember("identifier");
    // Three starting points: a playlist whose identifier is a number, the same one without an
    // identifier, and an empty object, where the identifier becomes the sole member.
    for (const Json::Value& playlist : {object, unnamed, Json::Value(Json::objectValue)}) {
        Json::Value document(Json::objectValue);
        document["playlist"] = playlist;
        const std::string identifier = Music::JSPF::md5Hex(document);
        document["playlist"]["identifier"] = identifier;
        Music::JSPF::toJsonText(document, text);
        // The playlist is passed without the enclosing document, which serialize adds itself; the
        // expected text was built with the wrapper by hand.
        const auto serialized = Music::JSPF::serialize(playlist);
        ASSERT_TRUE(serialized);
        EXPECT_EQ(serialized->identifier, identifier);
        EXPECT_EQ(std::string(serialized->data.begin(), serialized->data.end()), text);
    }
}

// Both tracks have the same location, so the location alone cannot tell which source belongs to
// which track. The first source naming it must take the first track and the next source the
// second; otherwise both items would show "First" or one would end up without a track.
TEST(PersonalPlaylistParserTest, RoundTripPairsDuplicateLocationsOneToOne) {
    // Two track objects for one audio file.
    auto first = track("K", "/personal/f1/K.sbc", "First", 10);
    auto second = track("K", "/personal/f1/K.sbc", "Second", 20);
    auto written = playlist({{"/m/x.mp3", first}, {"/m/y.mp3", nullptr}, {"/m/x.mp3", second}});
    const std::string text = textOf(Music::JSPF::writePlaylist(written));

    const Files files({{"/personal/f1/K.sbc", 777}});
    const auto parsed = Music::JSPF::parsePersonalPlaylist(text, "/personal/f1/playlist.jspf", files);
    ASSERT_TRUE(parsed.playlist);
    EXPECT_EQ(parsed.identifier, Music::JSPF::readIdentifier(text));
    const RemotePlaylist& read = *parsed.playlist;
    EXPECT_EQ(read.description.name, "Mix");
    EXPECT_EQ(read.description.identity.text, written->description.identity.text);
    EXPECT_EQ(read.remotePath, "/personal/f1/playlist.jspf");
    ASSERT_EQ(read.items.size(), 3u);
    // The item ids must survive the trip, including those of the two items that share the source
    // /m/x.mp3.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read.items[i]->id.text, written->items[i]->id.text);
    ASSERT_TRUE(read.items[0]->track && read.items[2]->track);
    EXPECT_EQ(read.items[0]->track->metadata.title, "First");
    EXPECT_EQ(read.items[2]->track->metadata.title, "Second");
    EXPECT_EQ(read.items[1]->track, nullptr);
    EXPECT_EQ(read.items[0]->track->state, RemoteTrack::Present);
    // The size is not in the document but comes from the delegate, so 777 shows that the file was
    // looked up and its length stored.
    EXPECT_EQ(read.items[0]->track->size, 777);
    // Ten seconds are written as 10000 milliseconds and must be divided back on reading.
    EXPECT_EQ(read.items[0]->track->metadata.duration, 10);
    EXPECT_EQ(read.items[0]->track->key(), "K");

    // Written again, the document is the same.
    EXPECT_EQ(textOf(Music::JSPF::writePlaylist(parsed.playlist)), text);
}

// Five tracks meet six source entries. The source that is a bare number is skipped, s4 names a
// location no track has and s5 names none, so five items remain and two of them have no track.
TEST(PersonalPlaylistParserTest, LocationsResolveAgainstTheFolderAndMissingFilesAreMarked) {
    const std::string text = R"({"playlist": {"identifier": "ID", "title": "T", "track": [
        {"identifier": "K1", "title": "rel", "duration": 61500, "location": ["a.sbc"]},
        {"identifier": "K2", "title": "abs", "location": ["/personal/other/b.sbc"]},
        {"identifier": "K3", "title": "gone", "location": ["c.sbc"]},
        {"identifier": "K4", "title": "none", "location": []},
        {"identifier": "K5", "title": "unclaimed", "location": ["e.sbc"]}],
      "identity": {"sourcedevice": "dev", "sourceplaylistId": "", "sourceplaylistlocation": "/m/l.m3u",
        "sourcetracks": [{"sourcepath": "s1", "localpath": "a.sbc"}, {"sourcepath": "s2", "localpath": "/personal/other/b.sbc"},
          {"sourcepath": "s3", "localpath": "c.sbc"}, {"sourcepath": "s4", "localpath": "nowhere.sbc"}, 5,
          {"sourcepath": "s5"}]}}})";
    const Files files({{"/personal/f/a.sbc", 10}, {"/personal/other/b.sbc", 20}, {"/personal/f/e.sbc", 30}});
    const auto parsed = Music::JSPF::parsePersonalPlaylist(text, "/personal/f/playlist.jspf", files);
    ASSERT_TRUE(parsed.playlist);
    EXPECT_EQ(parsed.identifier, "ID");
    // The lookups follow the track list, not the sources. K4 has no location and is not asked for,
    // while K5 is asked for although no source claims it; an absolute location is used as it
    // stands.
    EXPECT_EQ(files.asked, (std::vector<std::string>{"/personal/f/a.sbc", "/personal/other/b.sbc",
                                                     "/personal/f/c.sbc", "/personal/f/e.sbc"}));
    const auto& description = parsed.playlist->description;
    // The three parts are joined by colons, and the empty middle one keeps its place, hence the
    // two colons in a row.
    EXPECT_EQ(description.identity.text, "dev::/m/l.m3u");
    EXPECT_EQ(description.sourceType, 1);

    // One row per expected item. For rows with an empty trackKey just the item's key and the
    // absence of a track are compared; their other columns are unused.
    struct Expected {
        std::string key;
        std::string trackKey;  // empty: no track
        std::string path;
        int state;
        int64_t size;
    } expected[] = {
        {"s1", "K1", "/personal/f/a.sbc", RemoteTrack::Present, 10},
        {"s2", "K2", "/personal/other/b.sbc", RemoteTrack::Present, 20},
        {"s3", "K3", "/personal/f/c.sbc", RemoteTrack::Missing, 0},
        {"s4", "", "", 0, 0},
        {"s5", "", "", 0, 0},
    };
    const auto& items = parsed.playlist->items;
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->id.key, expected[i].key);
        if (expected[i].trackKey.empty()) {
            EXPECT_EQ(items[i]->track, nullptr) << i;
            continue;
        }
        ASSERT_TRUE(items[i]->track) << i;
        EXPECT_EQ(items[i]->track->key(), expected[i].trackKey);
        EXPECT_EQ(items[i]->track->path, expected[i].path);
        EXPECT_EQ(items[i]->track->state, expected[i].state);
        EXPECT_EQ(items[i]->track->size, expected[i].size);
    }
    // The duration of 61500 milliseconds becomes 61 whole seconds: the rest is cut off, not
    // rounded up.
    EXPECT_EQ(items[0]->track->metadata.duration, 61);
}

// With no sources to pair with, the items come from the tracks themselves and have empty keys. A
// location that is not a string gives an empty path and a missing track, yet the item stays, so
// the count still matches the document.
TEST(PersonalPlaylistParserTest, DocumentWithoutIdentityTakesEveryTrackInOrder) {
    const std::string text = R"({"playlist": {"title": "T", "track": [
        {"identifier": "K1", "location": ["a.sbc"]}, {"identifier": "K2", "location": [7]}]}})";
    const auto parsed = Music::JSPF::parsePersonalPlaylist(text, "/personal/f/playlist.jspf", Files({}));
    ASSERT_TRUE(parsed.playlist);
    EXPECT_EQ(parsed.identifier, "");
    const auto& description = parsed.playlist->description;
    EXPECT_EQ(description.sourceType, 0);
    EXPECT_EQ(description.identity.sourceDevice, "");
    ASSERT_EQ(parsed.playlist->items.size(), 2u);
    for (const auto& item : parsed.playlist->items) {
        EXPECT_EQ(item->id.key, "");
        ASSERT_TRUE(item->track);
        EXPECT_EQ(item->track->state, RemoteTrack::Missing);
    }
    EXPECT_EQ(parsed.playlist->items[1]->track->path, "");
}

// A body that parses as JSON but holds its tracks in a form this version does
// not write tells nothing of which tracks the folder holds: it reads as no
// playlist, never as an empty one, which the library would delete.
TEST(PersonalPlaylistParserTest, ABodyOfAnotherFormReadsAsNothing) {
    // The last two cases mark the border: one entry of the wrong type rejects the whole playlist,
    // while an array that is present but empty is a valid playlist without items.
    struct Case {
        const char* text;
        bool playlist;
    } cases[] = {
        {R"({"playlist": 7})", false},
        {R"({"playlist": "Zeta"})", false},
        {R"({"playlist": [{"title": "Zeta"}]})", false},
        {R"({"playlist": {"title": "Zeta", "track": {"title": "One", "location": ["a.sbc"]}}})", false},
        {R"({"playlist": {"title": "Zeta"}})", false},
        {R"({"playlist": {"title": "Zeta", "track": [{"location": ["a.sbc"]}, "b.sbc"]}})", false},
        {R"({"playlist": {"title": "Zeta", "track": []}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Music::JSPF::parsePersonalPlaylist(c.text, "/personal/f/playlist.jspf",
                                                               Files({{"/personal/f/a.sbc", 10}}));
        ASSERT_EQ(parsed.playlist != nullptr, c.playlist);
        if (parsed.playlist) {
            EXPECT_EQ(parsed.playlist->description.name, "Zeta");
            // Reached just for the empty track array, the one case that yields a playlist.
            EXPECT_TRUE(parsed.playlist->items.empty());
        }
    }
}

TEST(JSPFReaderTest, TextThatIsNotAPlaylistDocumentReadsAsNothing) {
    // Covers empty input, truncated JSON, valid JSON of the wrong shape, and 5000 nested arrays,
    // where a parser recursing without a limit could exhaust the stack. The readers must return
    // their empty results for these and let no exception out.
    const std::string texts[] = {"", "not json", "{\"playlist\":", "[]", "{\"x\":1}", "{\"playlist\":null}",
                                 std::string(5000, '[')};
    for (const std::string& text : texts) {
        const auto parsed = Music::JSPF::parsePersonalPlaylist(text, "/personal/f/playlist.jspf", Files({}));
        EXPECT_EQ(parsed.playlist, nullptr) << text;
        EXPECT_EQ(parsed.identifier, "") << text;
        EXPECT_EQ(Music::JSPF::readMasterPlaylist(text, "/personal"), nullptr) << text;
        EXPECT_EQ(Music::JSPF::readIdentifier(text), "") << text;
    }
    // An identifier that is not a string reads as empty and is not converted to "5".
    EXPECT_EQ(Music::JSPF::readIdentifier("{\"playlist\":{\"identifier\":5}}"), "");
}

TEST(JSPFReaderTest, AMasterOfAnotherFormReadsAsNothing) {
    // As with a personal playlist, a wrong type at any of these levels gives null. The last text
    // nests an array where an entry object belongs, and that rejects the document although the
    // surrounding list is well formed.
    const std::string texts[] = {R"({"playlist": 7})", R"({"playlist": "Zeta"})",
                                 R"({"playlist": [{"title": "Zeta"}]})",
                                 R"({"playlist": {"track": {"location": ["f1/playlist.jspf"]}}})",
                                 R"({"playlist": {"track": "f1/playlist.jspf"}})",
                                 R"({"playlist": {"track": [["f1/playlist.jspf"]]}})"};
    for (const std::string& text : texts)
        EXPECT_EQ(Music::JSPF::readMasterPlaylist(text, "/personal"), nullptr) << text;
}

TEST(JSPFReaderTest, MasterPlaylistEntriesResolveTheirLocations) {
    const std::string text = R"({"playlist": {"identifier": "M", /* the watch may comment */ "track": [
        {"title": "One", "identifier": "I1", "location": ["f1/playlist.jspf"]},
        {"title": "Abs", "identifier": "I2", "location": ["/elsewhere/playlist.jspf"]},
        {"title": "Empty", "location": [""]}, {"title": "None"}, {"title": "Number", "location": [3]}]}})";
    const auto master = Music::JSPF::readMasterPlaylist(text, "/personal");
    ASSERT_TRUE(master);
    // Entries whose location is an empty string, absent or a number are dropped one by one without
    // rejecting the master, so two of the five remain.
    ASSERT_EQ(master->entries.size(), 2u);
    EXPECT_EQ(master->entries[0].title, "One");
    EXPECT_EQ(master->entries[0].path, "/personal/f1/playlist.jspf");
    EXPECT_EQ(master->entries[0].identifier, "I1");
    // A location starting with a slash is taken as absolute and is not placed under /personal.
    EXPECT_EQ(master->entries[1].path, "/elsewhere/playlist.jspf");
    EXPECT_EQ(Music::JSPF::readIdentifier(text), "M");

    // A master without a track member is an empty master. The personal playlist parser is stricter
    // and reads the same lack as no playlist.
    const auto bare = Music::JSPF::readMasterPlaylist("{\"playlist\":{}}", "/personal");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->entries.empty());
}

}  // namespace
