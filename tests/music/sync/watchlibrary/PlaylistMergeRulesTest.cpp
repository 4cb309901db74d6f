#include "tests/music/sync/WatchLibrary.h"

#include "music/sync/watchlibrary/DuplicatePlaylists.h"
#include "music/sync/watchlibrary/MasterEntryPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Music::DuplicatePlaylists;
using Music::MasterEntryPaths;
using Music::PlaylistIdentity;
using synctest::track;
using Strings = std::vector<std::string>;

// A playlist of that identity in "/personal/<folder>" listing that many
// tracks, the last ones missing from the watch.
std::shared_ptr<const Music::RemotePlaylist> copyOf(const std::string& folder, const PlaylistIdentity& identity,
                                                    int tracks, int missing) {
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = identity;
    builder.playlist()->description.name = "Same";
    builder.setRemotePath("/personal/" + folder + "/playlist.jspf");
    for (int i = 0; i < tracks; ++i) {
        Music::RemoteTrackPtr item = track(folder, "k" + std::to_string(i), "T" + std::to_string(i));
        if (i >= tracks - missing) {
            Music::RemoteTrack::Builder absent(*item);
            absent.setPath(item->path, false);
            item = absent.build();
        }
        builder.content()->addItem("/music/T" + std::to_string(i) + ".mp3", item);
    }
    return builder.build();
}

TEST(DuplicatePlaylistsTest, OnlyCopiesOfOneValidIdentityMergeAndTheOriginalThenTheNamedCopyStays) {
    const PlaylistIdentity valid("machine", "id-1", "database");
    struct Copy {
        const char* folder;
        PlaylistIdentity identity;
        int tracks;
        bool named;
        // Made by the library where its readings found none.
        bool newCopy = false;
        // Of the tracks it lists, those the watch lacks.
        int missing = 0;
    };
    const struct {
        const char* name;
        std::vector<Copy> copies;
        Strings extra;
    } cases[] = {
        {"no identity", {{"a", {}, 1, true}, {"b", {}, 3, false}}, {}},
        {"no device", {{"a", {"", "id-1", "database"}, 1, true}, {"b", {"", "id-1", "database"}, 3, true}}, {}},
        {"no id", {{"a", {"machine", "", "database"}, 1, true}, {"b", {"machine", "", "database"}, 3, true}}, {}},
        {"named before fuller", {{"a", valid, 1, true}, {"b", valid, 3, false}}, {"/personal/b/playlist.jspf"}},
        {"named after fuller", {{"a", valid, 3, false}, {"b", valid, 1, true}}, {"/personal/a/playlist.jspf"}},
        {"both named, fuller", {{"a", valid, 1, true}, {"b", valid, 2, true}}, {"/personal/a/playlist.jspf"}},
        {"more tracks present before more listed", {{"a", valid, 3, false, false, 2}, {"b", valid, 2, false}},
         {"/personal/a/playlist.jspf"}},
        {"original before a new copy, named and fuller", {{"a", valid, 1, false}, {"b", valid, 3, true, true}},
         {"/personal/b/playlist.jspf"}},
        {"new copy first in path order", {{"a", valid, 3, true, true}, {"b", valid, 1, false}},
         {"/personal/a/playlist.jspf"}},
        {"two new copies, named", {{"a", valid, 3, false, true}, {"b", valid, 1, true, true}},
         {"/personal/a/playlist.jspf"}},
        {"new copies without an identity", {{"a", {}, 1, false, true}, {"b", {}, 3, true}}, {}},
        {"equal, first in path order", {{"a", valid, 2, false}, {"b", valid, 2, false}, {"c", valid, 2, false}},
         {"/personal/b/playlist.jspf", "/personal/c/playlist.jspf"}},
        {"files of playlist files", {{"a", {"machine", "", "/music/x.m3u"}, 1, false},
                                     {"b", {"machine", "", "/music/x.m3u"}, 2, false}},
         {"/personal/a/playlist.jspf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DuplicatePlaylists copies;
        for (const Copy& copy : c.copies)
            copies.add("/personal/" + std::string(copy.folder) + "/playlist.jspf",
                       *copyOf(copy.folder, copy.identity, copy.tracks, copy.missing), copy.named, copy.newCopy);
        EXPECT_EQ(copies.extra(), c.extra);
    }
}

TEST(MasterEntryPathsTest, EachEntryIsReducedToOnePathOrRefused) {
    // The music root as listed: playlist folders, four of which differ only
    // in case two by two, a file, and a folder outside it.
    WebDav::FolderContent root;
    root.folder = std::make_shared<WebDav::ObjectInfo>();
    root.folder->path = "/personal";
    root.folder->isCollection = true;
    for (const char* folder : {"/personal/f1", "/personal/Mixed", "/personal/g", "/personal/G", "/personal/ab",
                               "/personal/AB", "/personal/loose", "/elsewhere/h"}) {
        auto child = std::make_shared<WebDav::ObjectInfo>();
        child->path = folder;
        child->isCollection = std::string(folder) != "/personal/loose";
        root.children.push_back(child);
    }
    const MasterEntryPaths paths(root);
    const struct {
        const char* entry;
        const char* reduced;
    } cases[] = {
        {"/personal/f1/playlist.jspf", "/personal/f1/playlist.jspf"},
        {"/personal/f1//playlist.jspf", "/personal/f1/playlist.jspf"},
        {"/personal//f1/playlist.jspf", "/personal/f1/playlist.jspf"},
        {"/personal/./f1/./playlist.jspf", "/personal/f1/playlist.jspf"},
        {"/personal/f1/playlist.jspf/", "/personal/f1/playlist.jspf"},
        // Another spelling of one listed folder is that folder.
        {"/personal/F1/playlist.jspf", "/personal/f1/playlist.jspf"},
        {"/personal/mIXED/playlist.jspf", "/personal/Mixed/playlist.jspf"},
        // Two listed folders differ only in case: each is its own.
        {"/personal/G/playlist.jspf", "/personal/G/playlist.jspf"},
        {"/personal/g/playlist.jspf", "/personal/g/playlist.jspf"},
        // A spelling of two listed folders is neither's; one of a listed
        // file is no folder's.
        {"/personal/Ab/playlist.jspf", "/personal/Ab/playlist.jspf"},
        {"/personal/LOOSE/playlist.jspf", "/personal/LOOSE/playlist.jspf"},
        // A folder the root does not list keeps its spelling; one listed
        // outside the music root is not a folder of it.
        {"/personal/new/playlist.jspf", "/personal/new/playlist.jspf"},
        {"/personal/H/playlist.jspf", "/personal/H/playlist.jspf"},
        // Damaged.
        {"/personal/f2/../f1/playlist.jspf", ""},
        {"/personal/f1/other.jspf", ""},
        {"/personal/f1/sub/playlist.jspf", ""},
        {"/personal/playlist.jspf", ""},
        {"/elsewhere/f1/playlist.jspf", ""},
        {"/personalf1/playlist.jspf", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths.reduce(c.entry), c.reduced) << c.entry;
}

}  // namespace
