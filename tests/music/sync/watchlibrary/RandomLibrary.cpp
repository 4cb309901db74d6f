/*
 * Turns a string of bytes into a random library case and lays that case out on an in-memory watch.
 * Choices deals out the bytes one draw at a time, and makeCase spends them in a fixed order, so
 * equal bytes give an equal case. placeOnWatch then writes the audio, playlist files, master,
 * all-tracks file and strays, and fills the upload record to match. The builders for the
 * computer's and the watch's playlists take paths, sizes and metadata from the same few helpers,
 * which keeps the two sides comparable. describe prints the case for a reader.
 */
#include "tests/music/sync/watchlibrary/RandomLibrary.h"

#include "tests/music/sync/watchlibrary/PlaylistJson.h"

#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFSerializer.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <utility>

namespace librarycheck {

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using Entry = PlaylistSpec::Entry;

std::string documentText(const std::shared_ptr<Music::JSPF::SerializedData>& data) {
    return std::string(data->data.begin(), data->data.end());
}

// Both callers pass text fresh from the JSPF writers, to change it in ways those writers are not
// asked for. The builder is static, so its settings are made once.
Json::Value parsedDocument(const std::string& text) {
    Json::Value value;
    static const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

// The folder name upper-cased: a second spelling of the folder on a watch
// that folds case, another folder on one that does not.
std::string upperCased(const std::string& folder) {
    std::string spelled = folder;
    // Starts past the root, which keeps its spelling, and changes ASCII letters only:
    // "/personal/f1 mix" becomes "/personal/F1 MIX", while the bytes of a letter outside ASCII
    // stay as they are.
    for (size_t i = std::string("/personal/").size(); i < spelled.size(); ++i) {
        if (spelled[i] >= 'a' && spelled[i] <= 'z')
            spelled[i] = char(spelled[i] - 'a' + 'A');
    }
    return spelled;
}

// The master's locations of the playlist's entries, relative to the root.
std::vector<std::string> entryLocations(const PlaylistSpec& spec) {
    // For the folder "/personal/f1" the spellings are "f1/playlist.jspf", "f1//playlist.jspf" and
    // "F1/playlist.jspf". The two combined kinds return two locations, so the master gets two
    // entries for one playlist.
    const std::string plain = spec.folder.substr(std::string("/personal/").size()) + "/playlist.jspf";
    const std::string doubled = spec.folder.substr(std::string("/personal/").size()) + "//playlist.jspf";
    const std::string upper = upperCased(spec.folder).substr(std::string("/personal/").size()) + "/playlist.jspf";
    switch (spec.entry) {
    case Entry::Plain:
        return {plain};
    case Entry::None:
        return {};
    case Entry::DoubleSlash:
        return {doubled};
    case Entry::UpperCase:
        return {upper};
    case Entry::PlainAndDoubleSlash:
        return {plain, doubled};
    case Entry::PlainAndUpperCase:
        return {plain, upper};
    case Entry::Deeper:
        return {plain + "/x"};
    }
    return {};
}

const char* kindName(PlaylistSpec::IdentityKind kind) {
    switch (kind) {
    case PlaylistSpec::IdentityKind::Valid:
        return "valid";
    case PlaylistSpec::IdentityKind::EmptyDevice:
        return "empty device";
    case PlaylistSpec::IdentityKind::Missing:
        return "missing";
    }
    return "";
}

// Two keys give "[k10,k11]"; an empty list gives "[]", so it still shows in the description.
std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ",") + key;
    return "[" + text + "]";
}

// The playlist file of a copy on the watch, as the program writes it; a
// missing identity leaves the document without one.
std::string playlistDocument(const PlaylistSpec& spec) {
    // The document carries the name the watch knows, which differs from the playlist's own after a
    // rename, and lists spec.listed rather than spec.keys: the watch's copy may lag behind the
    // user's playlist.
    PlaylistSpec copy = spec;
    copy.name = spec.watchName.empty() ? spec.name : spec.watchName;
    const auto document = Music::JSPF::writePlaylist(userPlaylist(copy, spec.folder, spec.listed));
    if (spec.identityKind != PlaylistSpec::IdentityKind::Missing)
        return documentText(document);
    // The identity is cut out of the finished document, so the rest of it stays what the writer
    // produced.
    Json::Value value = parsedDocument(documentText(document));
    value["playlist"].removeMember("identity");
    return compactJson(value);
}

// Entries and locations grow in step, one of each per master entry, because the locations are put
// into the written document by index afterwards.
void placeMaster(const LibraryCase& library, testpeers::InMemoryWatch& watch) {
    auto master = std::make_shared<Music::MasterPlaylist>();
    std::vector<std::string> locations;
    for (const PlaylistSpec& spec : library.playlists) {
        if (!spec.onWatch)
            continue;
        // Read from the same text that placeOnWatch stores as the playlist file, so the master's
        // identifier agrees with that file, also when the identity was removed.
        const std::string identifier = Music::JSPF::readIdentifier(playlistDocument(spec));
        for (const std::string& location : entryLocations(spec)) {
            master->entries.push_back(
                {spec.watchName.empty() ? spec.name : spec.watchName, spec.folder + "/playlist.jspf", identifier});
            locations.push_back(location);
        }
    }
    if (library.extraEntry) {
        master->entries.push_back({"Gone", "/personal/gone/playlist.jspf", "0123456789ABCDEF0123456789ABCDEF"});
        locations.push_back("gone/playlist.jspf");
    }
    // The writer gets the ordinary absolute paths; the doubled slashes, upper-cased folders and
    // deeper paths replace its locations only once the document exists. This counts on one track
    // per entry, in the order of the entries.
    Json::Value document = parsedDocument(documentText(Music::JSPF::writeMasterPlaylist(master, WebDav::Path("/personal"))));
    Json::Value& tracks = document["playlist"]["track"];
    for (Json::ArrayIndex i = 0; i < tracks.size() && i < locations.size(); ++i)
        tracks[i]["location"][0] = locations[i];
    watch.addFile("/personal/playlists.jspf", compactJson(document));
}

// Writes the playlist that gathers the tracks of all the others. Playlists that the master does
// not name, or names below their file, contribute nothing.
void placeAllTracks(const LibraryCase& library, testpeers::InMemoryWatch& watch) {
    Music::AllTracksPlaylistUpdater::PlaylistMap byIdentity;
    size_t counted = 0;
    for (const PlaylistSpec& spec : library.playlists) {
        if (!spec.onWatch || spec.entry == Entry::None || spec.entry == Entry::Deeper)
            continue;
        // A stale file names the first playlist only.
        if (library.allTracks == 1 && counted++ > 0)
            break;
        // The folder is part of the key because duplicates share an identity: with the identity
        // alone, emplace would drop every copy after the first.
        byIdentity.emplace(spec.identity.text + spec.folder, userPlaylist(spec, spec.folder, spec.listed));
    }
    watch.addFile("/personal/playlist.jspf", documentText(Music::JSPF::writeAllTracksPlaylist(
                                                  Music::AllTracksPlaylistUpdater::collectTracks(byIdentity))));
}

// The metadata of a track, on both sides.
Music::TrackMetadata songOf(const std::string& key) {
    // Only the title depends on the key. Playlists, local tracks and upload records all take their
    // metadata from here, so a track compares equal wherever it appears.
    Music::TrackMetadata metadata;
    metadata.title = "Song " + key;
    metadata.artist = "Artist";
    metadata.album = "Album";
    metadata.duration = 60;
    return metadata;
}

}  // namespace

// The seed is computed from the member, since the parameter has been moved from by then; bytes_
// must therefore stay declared before generator_.
Choices::Choices(std::string bytes)
    : bytes_(std::move(bytes)), generator_(testpeers::InMemoryWatch::bodyDigest(bytes_)) {}

Choices::Choices(std::string bytes, uint64_t seed) : bytes_(std::move(bytes)), generator_(seed) {}

// The new stream holds no bytes and draws from its generator alone. Its seed depends on the salt
// and the whole byte string, not on how far this stream has been read, so it can be taken at any
// point and leaves the draws here untouched. Two uses need two salts, or they would draw the same
// values.
Choices Choices::aside(const std::string& salt) const {
    return Choices(std::string(), testpeers::InMemoryWatch::bodyDigest(salt + bytes_));
}

// The standard fixes the output of mt19937_64, so a seed names the same case on every platform. A
// case that outlasts the 4096 bytes goes on with the generator seeded from them.
Choices Choices::fromSeed(uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(4096, '\0');
    for (char& byte : bytes)
        byte = char(generator() & 0xff);
    return Choices(std::move(bytes));
}

// Returns 0 to n - 1 and spends one byte, or none when n is 1 or less. A byte of 43 with n = 4
// gives 3. Since a draw is a single byte, an n above 256 would leave the upper values out of
// reach, and low values come up slightly more often when n does not divide 256.
int Choices::below(int n) {
    if (n <= 1)
        return 0;
    const int byte = next_ < bytes_.size() ? static_cast<unsigned char>(bytes_[next_]) : int(generator_() & 0xff);
    ++next_;
    return byte % n;
}

// True for in out of every of draws: chance(1, 4) holds for the bytes divisible by 4. A zero byte
// makes it true whenever in is positive.
bool Choices::chance(int in, int of) {
    return below(of) < in;
}

// The text differs by key, and its length is the size given everywhere else: "k10" makes 16 bytes.
// Playlists and upload records take their sizes from this function, so they agree with the files
// placed on the watch.
std::string audioOf(const std::string& key) {
    return "sbc audio of " + key;
}

std::string audioPath(const std::string& folder, const std::string& key) {
    return folder + "/" + key + ".sbc";
}

// The keys come apart from the spec so that a caller can build the playlist with what the watch
// lists instead of what the user has. The item name is the source path "/music/<key>.mp3", the
// same one localPlaylist uses, whatever the folder.
std::shared_ptr<const Music::RemotePlaylist> userPlaylist(const PlaylistSpec& spec, const std::string& folder,
                                                          const std::vector<std::string>& keys) {
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = spec.identity;
    builder.playlist()->description.name = spec.name;
    builder.setRemotePath(folder + "/playlist.jspf");
    for (const std::string& key : keys) {
        Music::RemoteTrack::Builder track;
        track.track()->metadata = songOf(key);
        track.setKey(key);
        track.setPath(audioPath(folder, key), true);
        track.setSize(int64_t(audioOf(key).size()));
        builder.content()->addItem("/music/" + key + ".mp3", track.build());
    }
    return builder.build();
}

std::shared_ptr<const Music::LocalPlaylist> localPlaylist(const PlaylistSpec& spec) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = spec.identity;
    builder.playlist()->description.name = spec.name;
    for (const std::string& key : spec.keys) {
        // Taken as read: the case has no audio files to read, only their
        // keys and sizes.
        Music::LocalTrack::Builder track;
        track.track()->metadata = songOf(key);
        track.track()->path = "/music/" + key + ".mp3";
        // The builder takes the metadata and path; the fields that reading a file would fill are
        // set on the released track, before it joins the playlist.
        const std::shared_ptr<Music::LocalTrack> read = track.release();
        read->state = Music::LocalTrack::Ok;
        read->contentKey = key;
        read->size = int64_t(audioOf(key).size());
        builder.content()->addItem("/music/" + key + ".mp3", read);
    }
    return builder.build();
}

// Path, size and key match the file placeOnWatch adds for the same folder and key, so the record
// describes a file that is really there.
Music::UploadRecord::Upload uploadOf(const PlaylistSpec& spec, const std::string& folder, const std::string& key) {
    Music::UploadRecord::Upload upload;
    upload.path = audioPath(folder, key);
    upload.size = int64_t(audioOf(key).size());
    upload.key = key;
    upload.metadata = songOf(key);
    upload.sourcePaths = {"/music/" + key + ".mp3"};
    upload.playlistName = spec.name;
    upload.identity = spec.identity;
    return upload;
}

namespace {

// A folder name the watch's listing must spell with percent-encoding: a
// space, a letter outside ASCII, a percent sign that is no escape, and one
// that looks like one.
std::string oddFolder(const std::string& n, int kind) {
    switch (kind) {
    case 0:
        return "/personal/f" + n + " mix";
    case 1:
        return "/personal/f" + n + " caf\xc3\xa9";
    case 2:
        return "/personal/f" + n + "%20";
    default:
        return "/personal/f" + n + " 100%";
    }
}

// One case in four locks the playlist file of a copy on the watch, a copy of
// a duplicated playlist in half of them, and has it list files the watch
// lacks: a copy whose repair the watch refuses keeps listing them.
// One playlist's entry in the master set below its playlist file, where it
// names nothing: the master then leaves that playlist unnamed.
void deepenAnEntry(Choices choices, LibraryCase& library) {
    // Only entries drawn as plain are candidates, so the other odd spellings of the case are kept.
    // The pointers hold because the list of playlists no longer grows.
    std::vector<PlaylistSpec*> plain;
    for (PlaylistSpec& spec : library.playlists) {
        if (spec.onWatch && spec.entry == Entry::Plain)
            plain.push_back(&spec);
    }
    if (!plain.empty() && choices.chance(1, 8))
        plain[size_t(choices.below(int(plain.size())))]->entry = Entry::Deeper;
}

// Runs before anything is placed on the watch, since placeOnWatch leaves out the files named in
// missingAudio. A playlist that lists no track is no candidate: it would have no file to lack.
void lockAPlaylistFile(Choices choices, LibraryCase& library) {
    std::vector<PlaylistSpec*> onWatch;
    std::vector<PlaylistSpec*> copies;
    for (PlaylistSpec& spec : library.playlists) {
        if (!spec.onWatch || spec.listed.empty())
            continue;
        onWatch.push_back(&spec);
        // A copy counts as duplicated when another playlist on the watch has the same valid
        // identity. The original and its copies all qualify.
        const bool duplicated =
            std::any_of(library.playlists.begin(), library.playlists.end(), [&](const PlaylistSpec& other) {
                return &other != &spec && other.onWatch && other.identity.isValid() &&
                       other.identity.text == spec.identity.text;
            });
        if (duplicated)
            copies.push_back(&spec);
    }
    if (onWatch.empty() || !choices.chance(1, 4))
        return;
    const std::vector<PlaylistSpec*>& among = !copies.empty() && choices.chance(1, 2) ? copies : onWatch;
    PlaylistSpec& locked = *among[size_t(choices.below(int(among.size())))];
    library.lockedFile = locked.folder + "/playlist.jspf";
    for (const std::string& key : locked.listed) {
        if (choices.chance(1, 2))
            locked.missingAudio.insert(key);
    }
    // The coin may have spared every track; the last one then goes missing, so that the locked
    // file always has something to repair. Candidates list at least one track, so back() exists.
    if (locked.missingAudio.empty())
        locked.missingAudio.insert(locked.listed.back());
}

}  // namespace

// The order of the draws is part of the case: a draw added or removed in the middle shifts every
// later one, and the same bytes then mean another library. Choices taken through aside do not have
// this effect. At least one playlist is on the watch, which front() and back() below rely on.
LibraryCase makeCase(Choices& choices) {
    LibraryCase library;
    library.foldCase = choices.chance(1, 4);
    // Most libraries hold a few playlists; one in eight up to a dozen.
    const bool large = choices.chance(1, 8);
    // One to four playlists on the watch, or one to ten in a large library, and up to two more
    // that the user adds.
    const int onWatch = 1 + choices.below(large ? 10 : 4);
    const int added = choices.below(3);
    const bool oddNames = choices.chance(1, 4);
    for (int i = 0; i < onWatch + added; ++i) {
        PlaylistSpec spec;
        const std::string n = std::to_string(i + 1);
        spec.name = "List " + n;
        spec.folder = oddNames ? oddFolder(n, choices.below(4)) : "/personal/f" + n;
        spec.onWatch = i < onWatch;
        // Kinds 0 to 5 are ordinary, 6 and 7 duplicates, 8 has an empty device and 9 no identity.
        // A playlist the user adds is ordinary without a draw.
        const int kind = spec.onWatch ? choices.below(10) : 0;
        // Collected anew for each playlist, because the push_back at the end of the loop may move
        // the earlier ones and leave old pointers dangling.
        std::vector<const PlaylistSpec*> valid;
        std::vector<std::string> earlierKeys;
        for (const PlaylistSpec& earlier : library.playlists) {
            // A duplicate is never the original of another, so every copy refers straight back to
            // one playlist of this computer that is on the watch.
            if (earlier.identityKind == PlaylistSpec::IdentityKind::Valid && !earlier.duplicate && earlier.onWatch &&
                !earlier.otherComputer)
                valid.push_back(&earlier);
            earlierKeys.insert(earlierKeys.end(), earlier.keys.begin(), earlier.keys.end());
        }
        // Up to three keys of its own, numbered within the playlist: the second playlist has k20,
        // k21 and k22. The last digit is the track and the rest the playlist, so no two playlists
        // make the same key.
        const int count = choices.below(4);
        for (int k = 0; k < count; ++k)
            spec.keys.push_back("k" + n + std::to_string(k));
        // A song in two playlists: each folder holds its own file of it.
        if (!earlierKeys.empty() && choices.chance(1, 5))
            spec.keys.push_back(earlierKeys[size_t(choices.below(int(earlierKeys.size())))]);
        // With no original to copy yet, kinds 6 and 7 fall through to the ordinary branches. A
        // duplicate drops the keys just drawn and takes over the original's, but keeps its own
        // folder.
        if ((kind == 6 || kind == 7) && !valid.empty()) {
            const PlaylistSpec& original = *valid[size_t(choices.below(int(valid.size())))];
            spec.name = original.name;
            spec.watchName = original.watchName;
            spec.identity = original.identity;
            spec.keys = original.keys;
            spec.duplicate = true;
        } else if (kind == 8) {
            spec.identityKind = PlaylistSpec::IdentityKind::EmptyDevice;
            spec.identity = Music::PlaylistIdentity("", "id-" + n, "database");
        } else if (kind == 9) {
            spec.identityKind = PlaylistSpec::IdentityKind::Missing;
        } else if (spec.onWatch && choices.chance(1, 8)) {
            spec.otherComputer = true;
            spec.identity = Music::PlaylistIdentity("othercomputer", "id-" + n, "database");
        } else {
            spec.identity = Music::PlaylistIdentity("machine", "id-" + n, "database");
            // Renamed on this computer since the watch's copy was written.
            if (spec.onWatch && choices.chance(1, 6))
                spec.watchName = "Old " + n;
        }
        // A copy may list only the first tracks: the others reached the
        // watch whole, and only the record says so. A playlist the user adds
        // may have some of its tracks sent by an earlier run.
        size_t listed = spec.keys.size();
        if (!spec.keys.empty() && (spec.duplicate || !spec.onWatch || choices.chance(1, 5)))
            listed = size_t(choices.below(int(spec.keys.size()) + 1));
        // The listed tracks are a prefix of the keys. Of three keys, a draw of 2 lists the first
        // two, and placeOnWatch records the third as sent. A draw of 3 lists them all.
        spec.listed.assign(spec.keys.begin(), spec.keys.begin() + long(listed));
        // A track the user removed from the playlist since the watch's copy
        // was written.
        if (spec.onWatch && !spec.otherComputer && !spec.keys.empty() && listed == spec.keys.size() &&
            choices.chance(1, 6))
            spec.listed.push_back("k" + n + "r");
        // Listed tracks whose audio is not on the watch, one in eight. A playlist the user adds
        // has none, as its listed tracks are the ones sent earlier.
        for (const std::string& key : spec.listed) {
            if (spec.onWatch && choices.chance(1, 8))
                spec.missingAudio.insert(key);
        }
        if (spec.onWatch) {
            // Sixteen slots serve as weights: ten plain, two without an entry, and one for each
            // odd spelling or pair. Deeper is not among them; deepenAnEntry sets it later.
            static const Entry kEntries[] = {Entry::Plain,       Entry::Plain,     Entry::Plain,
                                             Entry::Plain,       Entry::Plain,     Entry::Plain,
                                             Entry::Plain,       Entry::Plain,     Entry::Plain,
                                             Entry::Plain,       Entry::None,      Entry::None,
                                             Entry::DoubleSlash, Entry::UpperCase, Entry::PlainAndDoubleSlash,
                                             Entry::PlainAndUpperCase};
            spec.entry = kEntries[choices.below(16)];
        } else {
            spec.entry = Entry::None;
        }
        library.playlists.push_back(spec);
    }
    // The user's ticks go by identity, so duplicates share the decision made for the first of
    // them. Playlists the user adds are chosen without a draw. Those without a valid identity, or
    // from another computer, end up in neither set.
    for (const PlaylistSpec& spec : library.playlists) {
        if (!spec.identity.isValid() || spec.otherComputer || library.chosen.count(spec.identity.text) ||
            library.unticked.count(spec.identity.text))
            continue;
        if (!spec.onWatch || choices.chance(7, 10))
            library.chosen.insert(spec.identity.text);
        else
            library.unticked.insert(spec.identity.text);
    }
    library.extraEntry = choices.chance(1, 8);
    library.masterMissing = choices.chance(1, 16);
    // Draws 0 to 5 give 0, a file that agrees; 6 gives 1, a stale one; 7 gives 2, none at all.
    library.allTracks = std::max(0, choices.below(8) - 5);
    if (choices.chance(1, 4))
        library.strays.push_back("/personal/stray.bin");
    // A trailing slash marks a stray as an empty folder; placeOnWatch tells the two kinds apart by
    // it.
    if (choices.chance(1, 4))
        library.strays.push_back(library.playlists.front().folder + "/loose.sbc");
    if (choices.chance(1, 8))
        library.strays.push_back("/personal/orphan/k99.sbc");
    if (choices.chance(1, 8))
        library.strays.push_back("/personal/empty/");
    // Folders inside a playlist's folder, which no playlist lists.
    if (choices.chance(1, 8))
        library.strays.push_back(library.playlists.front().folder + "/sub/k98.sbc");
    if (choices.chance(1, 16))
        library.strays.push_back(library.playlists.back().folder + "/deep/er/");
    // Faults strike up to 4 in 16 requests; a rate of 0 leaves the case without random ones. The
    // locked file does not depend on the rate.
    library.faultRate = choices.below(5);
    library.faultyRuns = 1 + (choices.chance(1, 3) ? 1 : 0);
    library.listingOrder = choices.below(3);
    // Odd folder names always go through the reader, where their encoded spelling matters; no byte
    // is spent on the choice then.
    library.throughTheReader = oddNames || choices.chance(1, 4);
    library.olderRecord = choices.chance(1, 4);
    library.lastShown = choices.chance(1, 2);
    // These steps work on the finished list of playlists, each with a stream of its own, so a
    // change in the draws of one leaves the others as they were.
    lockAPlaylistFile(choices.aside("locked playlist file"), library);
    deepenAnEntry(choices.aside("deeper entry"), library);
    makeWorld(choices.aside("world"), library);
    return library;
}

testpeers::InMemoryWatch::Options watchOptions(const LibraryCase& library) {
    testpeers::InMemoryWatch::Options options;
    options.foldCase = library.foldCase;
    options.throughTheReader = library.throughTheReader;
    return options;
}

// An empty order leaves the watch to its own, which describe calls byte order. The numbers must
// match the names listed there.
testpeers::InMemoryWatch::ListingOrder listingOrderOf(const LibraryCase& library) {
    switch (library.listingOrder) {
    case 1:
        return testpeers::InMemoryWatch::playlistFilesFirst();
    case 2:
        return [](const std::string& a, const std::string& b) { return b < a; };
    default:
        return nullptr;
    }
}

namespace {

// An upload's line as an older program wrote it: every field, in the order
// it wrote them and spaced out, with a field this one does not know.
std::string olderLine(const Music::UploadRecord::Upload& upload) {
    // The line is put together by hand to keep its field order and spacing, but each string passes
    // through compactJson, which quotes and escapes it. The closing newline lets lines be joined
    // as they are.
    Json::Value sources(Json::arrayValue);
    for (const std::string& source : upload.sourcePaths)
        sources.append(source);
    const auto text = [](const std::string& value) { return compactJson(Json::Value(value)); };
    return "{\"path\": " + text(upload.path) + ", \"size\": " + std::to_string(upload.size) +
           ", \"key\": " + text(upload.key) + ", \"title\": " + text(upload.metadata.title) +
           ", \"artist\": " + text(upload.metadata.artist) + ", \"album\": " + text(upload.metadata.album) +
           ", \"duration\": " + std::to_string(upload.metadata.duration) + ", \"sources\": " + compactJson(sources) +
           ", \"playlist\": " + text(upload.playlistName) + ", \"device\": " +
           text(upload.identity.sourceDevice) + ", \"id\": " + text(upload.identity.sourceId) +
           ", \"location\": " + text(upload.identity.sourceLocation) + ", \"version\": 1}\n";
}

}  // namespace

void placeOnWatch(const LibraryCase& library, testpeers::InMemoryWatch& watch, Music::UploadRecord& record,
                  const std::string& recordPath) {
    // Some lines as an older program wrote them, when there is a file to
    // write them to; they go first, before the record reads its file.
    const bool olderLines = library.olderRecord && !recordPath.empty();
    std::string older;
    // Held back until the older lines are in the file, since appending to the record at once could
    // come before them.
    std::vector<Music::UploadRecord::Upload> recorded;
    for (const PlaylistSpec& spec : library.playlists) {
        // Every track the case knows of: the playlist's keys, then listed ones the user has since
        // removed, such as k1r, whose audio may still be on the watch.
        std::vector<std::string> files = spec.keys;
        for (const std::string& key : spec.listed) {
            if (std::find(files.begin(), files.end(), key) == files.end())
                files.push_back(key);
        }
        for (const std::string& key : files) {
            const bool listed = std::find(spec.listed.begin(), spec.listed.end(), key) != spec.listed.end();
            if (spec.onWatch && listed && !spec.missingAudio.count(key)) {
                // On a copy on the watch this picks the unlisted tracks; on a playlist the user
                // adds, the listed ones, which stand for tracks already sent. What is left gets no
                // file: a listed track marked missing, or an added track not yet sent.
                watch.addFile(audioPath(spec.folder, key), audioOf(key));
            } else if (spec.onWatch != listed) {
                // Sent whole by an earlier run that wrote no playlist file
                // listing it.
                watch.addFile(audioPath(spec.folder, key), audioOf(key));
                // Splits the lines between the two forms by the last character of the key: k10 and
                // k12 get an older line and k11 a current one, so a record can hold both.
                if (olderLines && key.back() % 2 == 0)
                    older += olderLine(uploadOf(spec, spec.folder, key));
                else
                    recorded.push_back(uploadOf(spec, spec.folder, key));
            }
        }
        if (spec.onWatch)
            watch.addFile(spec.folder + "/playlist.jspf", playlistDocument(spec));
    }
    // The temporary stream closes at the end of this statement, so the lines are on disk before
    // the first append below. Appending keeps what the file already holds.
    if (!older.empty())
        std::ofstream(recordPath, std::ios::app | std::ios::binary) << older;
    for (const Music::UploadRecord::Upload& upload : recorded)
        record.append(upload);
    if (!library.masterMissing)
        placeMaster(library, watch);
    if (library.allTracks != 2)
        placeAllTracks(library, watch);
    for (const std::string& stray : library.strays) {
        if (stray.back() == '/')
            watch.addFolder(stray.substr(0, stray.size() - 1));
        else
            watch.addFile(stray, "stray bytes");
    }
}

std::string LibraryCase::describe() const {
    std::ostringstream out;
    // Indexed by the value of the entry, so the names must follow the order of the enumerators,
    // one for each.
    static const char* const kEntryNames[] = {"plain", "none", "f//", "F/", "plain+f//", "plain+F/", "f/playlist.jspf/x"};
    for (const PlaylistSpec& spec : playlists) {
        out << "  " << spec.folder << " \"" << spec.name << "\""
            << (spec.watchName.empty() ? "" : " (\"" + spec.watchName + "\" on the watch)") << " identity "
            << kindName(spec.identityKind) << " '" << spec.identity.text << "'" << (spec.duplicate ? " (duplicate)" : "")
            << (spec.otherComputer ? " (another computer's)" : "")
            << (spec.onWatch ? "" : " (added by the user)") << " keys " << joined(spec.keys) << " listed "
            << joined(spec.listed) << " missing "
            << joined(std::vector<std::string>(spec.missingAudio.begin(), spec.missingAudio.end())) << " master "
            << kEntryNames[int(spec.entry)] << "\n";
    }
    out << "  chosen " << joined(std::vector<std::string>(chosen.begin(), chosen.end())) << " unticked "
        << joined(std::vector<std::string>(unticked.begin(), unticked.end())) << "\n";
    // The fault rate is printed as drawn, so "3/16" means that three in sixteen requests are to
    // fail.
    out << "  fold case " << foldCase << ", extra master entry " << extraEntry << ", no master " << masterMissing
        << ", all-tracks " << (allTracks == 0 ? "agrees" : allTracks == 1 ? "stale" : "missing") << ", strays "
        << joined(strays) << ", faults " << faultRate << "/16 of the requests in " << faultyRuns << " run(s)\n";
    static const char* const kOrders[] = {"byte order", "playlist files first", "reversed"};
    out << "  listings in " << kOrders[listingOrder] << (throughTheReader ? ", through the reader" : "")
        << (olderRecord ? ", older record lines" : "") << (lastShown ? ", last-shown copies handed over" : "")
        << (lockedFile.empty() ? "" : ", " + lockedFile + " locked") << "\n";
    // The world comes last, as a block of its own below the playlists and settings.
    out << world.describe();
    return out.str();
}

}  // namespace librarycheck
