#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"

#include "music/sync/watchlibrary/RemovalGuard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace unreadlibrary {
namespace {

class RemovalGuardTest : public AlphaBetaWatchTest {};

// Removals that would leave the watch without any playlist hold back every
// one the user did not untick: nothing of it is deleted, the master keeps
// naming it, and the library is not whole, so that the run does not pass for
// a success. An untick of every playlist is an untick of each, and goes; so
// do removals that leave a playlist on the watch.
TEST_F(RemovalGuardTest, RemovalsOfEveryPlaylistGoOnlyWhereTheUserUntickedEach) {
    const struct {
        const char* name;
        bool removeAlpha;
        std::set<std::string> unticked;  // "a", "b"
        bool alphaStays;
        bool betaStays;
    } cases[] = {
        {"every playlist, none unticked", true, {}, true, true},
        {"every playlist, each unticked", true, {"a", "b"}, false, false},
        {"every playlist, only Beta unticked", true, {"b"}, true, false},
        {"Beta alone, not unticked", false, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(watch, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        std::set<std::string> unticked;
        if (c.unticked.count("a"))
            unticked.insert(identityOf(alpha));
        if (c.unticked.count("b"))
            unticked.insert(identityOf(beta));
        cache->setChosenRemovals(unticked);
        if (c.removeAlpha)
            cache->removePlaylist(alpha->remotePath);
        cache->removePlaylist(beta->remotePath);

        const bool heldBack = c.alphaStays && c.removeAlpha;
        EXPECT_EQ(cache->flush(reader).hasError(), heldBack);
        EXPECT_EQ(cache->isWhole(), !heldBack);
        EXPECT_EQ(watch->exists("/personal/fa/playlist.jspf"), c.alphaStays);
        EXPECT_EQ(watch->exists("/personal/fb/k3.sbc"), c.betaStays);
        EXPECT_EQ(cache->loadedPlaylists().count(identityOf(alpha)), c.alphaStays ? 1u : 0u);
        const std::string master = watch->tree("/personal").at("/personal/playlists.jspf");
        EXPECT_EQ(master.find("fa/playlist.jspf") != std::string::npos, c.alphaStays);
        EXPECT_EQ(master.find("fb/playlist.jspf") != std::string::npos, c.betaStays);
    }
}

using Music::FolderNotes;
using Music::RemovalGuard;

Music::PlaylistIdentity identityFrom(const std::string& computer, const std::string& id) {
    return Music::PlaylistIdentity(computer, id, "database");
}

// The rule on its own: which removals stay, of this computer ("pc") and of
// another ("other"), by what else stays and what the user unticked.
TEST(RemovalGuardRuleTest, HoldsBackWhatWouldTakeEveryPlaylistOrEveryOneOfThisComputer) {
    const RemovalGuard::Removal mine{"/personal/m/playlist.jspf", identityFrom("pc", "m")};
    const RemovalGuard::Removal mine2{"/personal/n/playlist.jspf", identityFrom("pc", "n")};
    const RemovalGuard::Removal theirs{"/personal/t/playlist.jspf", identityFrom("other", "t")};
    const struct {
        const char* name;
        std::vector<RemovalGuard::Removal> removals;
        std::vector<std::string> staying;
        bool unreadFoldersStay;
        std::set<std::string> chosen;
        std::string thisComputer;
        std::vector<std::string> held;
    } cases[] = {
        {"every playlist, none chosen", {mine, theirs}, {}, false, {}, "pc", {mine.path, theirs.path}},
        {"every playlist, each chosen", {mine, theirs}, {}, false, {mine.identity.text, theirs.identity.text}, "pc",
         {}},
        {"every playlist, one chosen", {mine, theirs}, {}, false, {theirs.identity.text}, "pc", {mine.path}},
        {"every playlist, a folder unread", {mine, theirs}, {}, true, {}, "pc", {}},
        {"every one of this computer, another's stays", {mine, mine2}, {"other"}, false, {}, "pc",
         {mine.path, mine2.path}},
        {"every one of this computer, one chosen", {mine, mine2}, {"other"}, false, {mine2.identity.text}, "pc",
         {mine.path}},
        {"every one of this computer, each chosen", {mine, mine2}, {"other"}, false,
         {mine.identity.text, mine2.identity.text}, "pc", {}},
        {"one of this computer stays", {mine}, {"other", "pc"}, false, {}, "pc", {}},
        {"another's playlist, one of it stays", {theirs}, {"pc"}, false, {}, "pc", {}},
        {"every one of another computer", {theirs}, {"pc"}, false, {}, "pc", {}},
        {"this computer not known", {mine}, {"other"}, false, {}, "", {}},
        {"every one of this computer, a folder unread", {mine}, {"other"}, true, {}, "pc", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemovalGuard::Weighed weighed;
        weighed.removals = c.removals;
        weighed.staying = c.staying;
        weighed.unreadFoldersStay = c.unreadFoldersStay;
        EXPECT_EQ(RemovalGuard::heldBack(weighed, c.chosen, c.thisComputer), c.held);
    }
}

// The plans' deletes hold back only when the run would leave the watch
// without any audio file, and only those the user did not untick.
TEST(RemovalGuardRuleTest, PlannedDeletesHoldBackOnlyWhereTheyWouldTakeEveryAudioFile) {
    const std::string a = "/personal/f/a.sbc", b = "/personal/f/b.sbc", c = "/personal/g/c.sbc";
    const struct {
        const char* name;
        RemovalGuard::Files files;
        std::set<std::string> held;
    } cases[] = {
        {"every file planned, nothing sent", {{a, b}, {a, b}, {}, {}}, {a, b}},
        {"one file stays", {{a, b, c}, {a, b}, {}, {}}, {}},
        {"every file planned, one sent", {{a, b}, {a, b}, {}, {c}}, {}},
        {"the rest unticked", {{a, b, c}, {a, b}, {c}, {}}, {a, b}},
        {"every file unticked", {{a, b}, {a}, {a, b}, {}}, {}},
        {"a watch without audio", {{}, {a}, {}, {}}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RemovalGuard::filesHeldBack(row.files), row.held);
    }
}

// Only a playlist file read without a track, in a folder the library last
// knew to hold a playlist with files it still shows, can be misread.
TEST(RemovalGuardRuleTest, AnEmptiedPlaylistIsInQuestionOnlyWhereItsKnownFilesAreStillListed) {
    FolderNotes::Note known;
    known.key = "pc:id:database";
    known.files = {{"/personal/f/k1.sbc", 100}};
    FolderNotes::Note withoutPlaylist = known;
    withoutPlaylist.key.clear();
    const auto empty = synctest::playlist("f", "Zeta", {});
    const auto lacking = synctest::playlist("f", "Zeta", {synctest::track("f", "k9", "Nine")});
    const std::map<std::string, uint64_t> stillListed{{"/personal/f/k1.sbc", 100}, {"/personal/f/k2.sbc", 5}};
    const struct {
        const char* name;
        std::shared_ptr<const Music::RemotePlaylist> read;
        std::optional<FolderNotes::Note> note;
        std::map<std::string, uint64_t> listed;
        bool inQuestion;
    } cases[] = {
        {"a known file still listed", empty, known, stillListed, true},
        {"the known files gone", empty, known, {{"/personal/f/k2.sbc", 5}}, false},
        {"no note", empty, std::nullopt, stillListed, false},
        {"a note of no playlist", empty, withoutPlaylist, stillListed, false},
        {"a playlist naming a track the watch lacks", lacking, known, stillListed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemovalGuard::inQuestion(*c.read, c.note, c.listed), c.inQuestion);
    }
}

// Playlist files the library read with their tracks read whole as
// playlists without a track, their folders unchanged. The reading removes
// such a playlist with its folder, but not when that would take every
// playlist, or every one of this computer while another's stays: then every
// file stays, the master keeps naming it, and the library, which leaves the
// folder unread, is not whole.
TEST_F(RemovalGuardTest, AReadingKeepsEveryPlaylistItWouldTakeAsEmpty) {
    const struct {
        const char* name;
        std::vector<std::string> emptied;  // "a", "b"
        std::string thisComputer;
        bool alphaStays;
        bool betaStays;
    } cases[] = {
        {"every playlist", {"a", "b"}, "", true, true},
        {"Beta alone", {"b"}, "", true, false},
        {"Alpha alone, every one of this computer", {"a"}, "machine", true, true},
        {"Alpha alone, this computer not known", {"a"}, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Beta comes from another computer.
        Tree library = libraryOf({alpha, beta});
        std::string& betaFile = library.at("/personal/fb/playlist.jspf");
        const size_t device = betaFile.find("\"machine\"");
        ASSERT_NE(device, std::string::npos);
        betaFile.replace(device, 9, "\"elsewhere\"");
        watch = watchHolding(library);
        WebDav::Client reader(watch, nullptr);
        auto cache = PersonalMusicCache::create();
        cache->setThisComputer(c.thisComputer);
        // The library notes what each folder held.
        ASSERT_FALSE(cache->update(reader).hasError());
        for (const std::string& folder : c.emptied) {
            watch->failRequest("GET", "/personal/f" + folder + "/playlist.jspf",
                               Answer::changedBody(synctest::withoutTracks));
        }
        ASSERT_FALSE(cache->update(reader).hasError());
        const bool heldBack = c.alphaStays && c.betaStays;
        EXPECT_EQ(cache->isWhole(), !heldBack);
        EXPECT_EQ(watch->exists("/personal/fa/k1.sbc"), c.alphaStays);
        EXPECT_EQ(watch->exists("/personal/fa/playlist.jspf"), c.alphaStays);
        EXPECT_EQ(watch->exists("/personal/fb/k3.sbc"), c.betaStays);
        const std::string master = watch->tree("/personal").at("/personal/playlists.jspf");
        EXPECT_EQ(master.find("fa/playlist.jspf") != std::string::npos, c.alphaStays);
        EXPECT_EQ(master.find("fb/playlist.jspf") != std::string::npos, c.betaStays);
    }
}

}  // namespace
}  // namespace unreadlibrary
