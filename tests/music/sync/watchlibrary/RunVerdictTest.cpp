#include "tests/support/ModelBuilders.h"

#include "music/sync/engine/SyncError.h"
#include "music/sync/watchlibrary/RunVerdict.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Music::LibraryReadBack;
using Music::RunVerdict;
using namespace modeltest;

constexpr int kLeftShort = static_cast<int>(Music::SyncError::GenericFailure);
constexpr int kCommunication = static_cast<int>(Music::SyncError::CommunicationFailure);
constexpr int kOutOfSpace = static_cast<int>(Music::SyncError::OutOfSpace);
constexpr int kServerFailure = static_cast<int>(Music::SyncError::ServerFailure);
constexpr int kWatchFull = static_cast<int>(Music::SyncError::InsufficientStorage);

// "Mix" (two tracks) is chosen and "Old" unchosen. The library starts as a
// run that did all of it leaves it: "Mix" whole and named, "Old" gone, and
// "Other", a playlist nobody chose or unchose, kept as it was.
const Music::PlaylistIdentity kMix = identity("mix");
const Music::PlaylistIdentity kOld = identity("old");
const Music::PlaylistIdentity kOther = identity("other");

std::shared_ptr<const Music::LocalPlaylist> localMix() {
    static const auto mix = localPlaylist({{"/m/a.mp3", localTrack("/m/a.mp3")}, {"/m/b.mp3", localTrack("/m/b.mp3")}},
                                          "Mix", kMix);
    return mix;
}

std::shared_ptr<const Music::RemotePlaylist> remoteMix(bool secondPresent = true) {
    return remotePlaylist({{"/m/a.mp3", remoteTrack("/m/a.mp3")}, {"/m/b.mp3", remoteTrack("/m/b.mp3", secondPresent)}},
                          "Mix", kMix);
}

LibraryReadBack wholeLibrary() {
    LibraryReadBack library;
    library.read = true;
    library.playlists[kMix.text] = remoteMix();
    library.playlists[kOther.text] = remotePlaylist({{"/m/c.mp3", remoteTrack("/m/c.mp3")}}, "Other", kOther);
    library.named = {kMix.text, kOther.text};
    library.masterAgrees = true;
    library.allTracksAgrees = true;
    return library;
}

RunVerdict::Choice choice() {
    return RunVerdict::Choice{{localMix()}, {kOld.text}};
}

struct Case {
    const char* name;
    std::function<void(LibraryReadBack&, RunVerdict::Choice&, RunVerdict::Causes&)> change;
    std::optional<int> expected;
};

TEST(RunVerdictTest, TheReadBackDecidesTheResultAndTheCausesOnlyItsError) {
    const Case cases[] = {
        {"all done", [](auto&, auto&, auto&) {}, std::nullopt},
        // Bytes outside any playlist whose delete the watch refused: reserved,
        // and the library stands.
        {"stray bytes", [](auto& l, auto&, auto&) { l.strayBytes = 4096; }, std::nullopt},
        // What happened on the way does not undo a library that is whole.
        {"a refusal the reading repaired",
         [](auto& l, auto&, auto& c) {
             l.refusal = WebDav::Error::HttpFailure;
             c.operationErrors = {kLeftShort};
         },
         std::nullopt},
        {"a chosen playlist with nothing to send is not on the watch",
         [](auto&, auto& ch, auto&) {
             ch.chosen.push_back(localPlaylist({{"/m/x.mp3", localTrackWithReaderError("/m/x.mp3", 1)}}, "Empty",
                                               identity("empty")));
         },
         std::nullopt},
        {"a playlist both chosen and unchosen is gone",
         [](auto& l, auto& ch, auto&) {
             ch.unchosen.insert(kMix.text);
             l.playlists.erase(kMix.text);
             l.named.erase(kMix.text);
         },
         std::nullopt},
        {"not read", [](auto& l, auto&, auto&) { l.read = false; }, kLeftShort},
        // A playlist without a file is deleted by every reading: one that is
        // still there is one whose delete the watch refused.
        {"a chosen playlist with nothing to send is kept on the watch",
         [](auto& l, auto& ch, auto&) {
             const Music::PlaylistIdentity empty = identity("empty");
             ch.chosen.push_back(localPlaylist({}, "Empty", empty));
             l.playlists[empty.text] = remotePlaylist({}, "Empty", empty);
             l.named.insert(empty.text);
         },
         kLeftShort},
        // A delete the watch answered with a failure may have been carried
        // out: until a listing says, neither the room nor the library is known.
        {"a file whose delete is in doubt",
         [](auto& l, auto&, auto&) {
             l.strayBytes = 4096;
             l.filesInDoubt = {"/personal/f1/loose.mp3"};
         },
         kLeftShort},
        {"a copy of a playlist the watch kept",
         [](auto& l, auto&, auto&) {
             l.strayBytes = 4096;
             l.hiddenCopies = {"/personal/f2/playlist.jspf"};
         },
         kLeftShort},
        {"an unread folder", [](auto& l, auto&, auto&) { l.unreadFiles = {"/personal/f9/playlist.jspf"}; },
         kLeftShort},
        {"the chosen playlist is missing", [](auto& l, auto&, auto&) { l.playlists.erase(kMix.text); }, kLeftShort},
        {"the chosen playlist lacks a track",
         [](auto& l, auto&, auto&) {
             l.playlists[kMix.text] =
                 remotePlaylist({{"/m/a.mp3", remoteTrack("/m/a.mp3")}}, "Mix", kMix);
         },
         kLeftShort},
        {"the chosen playlist lists a file the watch lacks",
         [](auto& l, auto&, auto&) { l.playlists[kMix.text] = remoteMix(false); }, kLeftShort},
        {"another playlist lists a file the watch lacks",
         [](auto& l, auto&, auto&) {
             l.playlists[kOther.text] = remotePlaylist({{"/m/c.mp3", remoteTrack("/m/c.mp3", false)}}, "Other", kOther);
         },
         kLeftShort},
        {"the master does not name the chosen playlist",
         [](auto& l, auto&, auto&) {
             l.named.erase(kMix.text);
             l.masterAgrees = false;
         },
         kLeftShort},
        {"the master names a folder that holds none", [](auto& l, auto&, auto&) { l.masterAgrees = false; },
         kLeftShort},
        {"the all-tracks playlist disagrees", [](auto& l, auto&, auto&) { l.allTracksAgrees = false; }, kLeftShort},
        {"the reservation was not made", [](auto&, auto&, auto& c) { c.reserved = false; }, kLeftShort},
        {"the unchosen playlist is left",
         [](auto& l, auto&, auto&) {
             l.playlists[kOld.text] = remotePlaylist({{"/m/d.mp3", remoteTrack("/m/d.mp3")}}, "Old", kOld);
             l.named.insert(kOld.text);
         },
         kLeftShort},
        // The error of a failed run follows its causes.
        {"a transfer cut",
         [](auto& l, auto&, auto& c) {
             l.playlists.erase(kMix.text);
             c.operationErrors = {kLeftShort, kCommunication};
         },
         kCommunication},
        {"a body that could not be sent",
         [](auto& l, auto&, auto& c) {
             l.playlists.erase(kMix.text);
             c.operationErrors = {static_cast<int>(WebDav::Error::UploadFailed)};
         },
         kCommunication},
        {"no room granted",
         [](auto& l, auto&, auto& c) {
             l.playlists.erase(kMix.text);
             c.stop = kOutOfSpace;
             c.operationErrors = {kCommunication};
         },
         kOutOfSpace},
        {"a library write the watch had no room for",
         [](auto& l, auto&, auto&) {
             l.named.erase(kMix.text);
             l.masterAgrees = false;
             l.refusal = WebDav::Error::InsufficientStorage;
         },
         kOutOfSpace},
        {"a track the watch had no room for",
         [](auto& l, auto&, auto& c) {
             l.playlists.erase(kMix.text);
             c.operationErrors = {kWatchFull};
         },
         kOutOfSpace},
        {"a watch failing its writes",
         [](auto& l, auto&, auto& c) {
             l.playlists.erase(kMix.text);
             c.stop = kServerFailure;
             c.operationErrors = {kServerFailure};
         },
         kLeftShort},
    };
    for (const Case& row : cases) {
        LibraryReadBack library = wholeLibrary();
        RunVerdict::Choice chosen = choice();
        RunVerdict::Causes causes;
        row.change(library, chosen, causes);
        EXPECT_EQ(RunVerdict::decide(library, chosen, causes), row.expected) << row.name;
        EXPECT_EQ(RunVerdict::shortfalls(library, chosen, causes.reserved).empty(), !row.expected) << row.name;
    }
}

}  // namespace
