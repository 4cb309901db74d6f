#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using Music::PlaylistFolderRemoval;
using synctest::Transport;
using testpeers::StandInWatch;
using Strings = std::vector<std::string>;

class PlaylistFolderRemovalTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.open(Transport::Plain)); }

    // A playlist's folder with a file and a sub-folder beside its playlist
    // file.
    void seedFolder() {
        fixture.watch.addFolder("/personal/f1");
        fixture.watch.addFile("/personal/f1/playlist.jspf", "{}");
        fixture.watch.addFile("/personal/f1/k1.sbc", "audio");
        fixture.watch.addFolder("/personal/f1/sub");
        fixture.watch.addFile("/personal/f1/sub/x.sbc", "x");
    }

    // The listing of the folder, answered as given once.
    std::shared_ptr<WebDav::FolderContent> listing(const std::string& folder, const std::string& reply) {
        if (!reply.empty())
            fixture.watch.failRequest("PROPFIND", folder, 207, reply, "application/xml");
        WebDav::Client client = fixture.client();
        const auto listed = client.listFolder(folder, false);
        return listed.hasError() ? nullptr : listed.value();
    }

    synctest::WatchFixture fixture;
};

// A folder goes only when its listing showed what it holds, and every one
// of those went first. A store that folds letter case, asked for "F1",
// answers with the folder as asked and its files as "f1/...": a DELETE of
// "F1" would take them all. A 404 on the listing of a sub-folder the
// folder's listing just showed contradicts that listing, which then proves
// nothing of what the folder holds, the playlist file included.
TEST_F(PlaylistFolderRemovalTest, AFolderGoesOnlyWhenItsListingShowsWhatItHolds) {
    const struct {
        const char* name;
        const char* folder;
        std::string reply;      // the folder's listing; empty: as the watch holds it
        std::string subReply;   // the sub-folder's
        Strings deletes;
        bool gone;
        int subStatus = 0;      // the sub-folder's listing answered with this status
        bool contradicted = false;
    } cases[] = {
        {"whole listing", "/personal/f1", "", "",
         {"DELETE /personal/f1/k1.sbc", "DELETE /personal/f1/sub/x.sbc", "DELETE /personal/f1/sub",
          "DELETE /personal/f1/playlist.jspf", "DELETE /personal/f1"},
         true},
        {"another spelling", "/personal/F1",
         StandInWatch::listing({"/personal/F1/", "/personal/f1/sub/"},
                               {"/personal/f1/playlist.jspf", "/personal/f1/k1.sbc"}),
         "", {}, false},
        {"a sub-folder listed under another spelling", "/personal/f1", "",
         StandInWatch::listing({"/personal/f1/sub/"}, {"/personal/f1/SUB/x.sbc"}),
         {"DELETE /personal/f1/k1.sbc"}, false},
        {"a sub-folder whose listing answers 404", "/personal/f1", "", "",
         {"DELETE /personal/f1/k1.sbc"}, false, 404, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seedFolder();
        const auto listed = listing(c.folder, c.reply);
        ASSERT_TRUE(listed);
        if (!c.subReply.empty())
            fixture.watch.failRequest("PROPFIND", "/personal/f1/sub", 207, c.subReply, "application/xml");
        if (c.subStatus != 0)
            fixture.watch.failRequest("PROPFIND", "/personal/f1/sub", c.subStatus);
        const size_t from = fixture.mark();
        WebDav::Client client = fixture.client();
        PlaylistFolderRemoval removal(std::string(c.folder) + "/playlist.jspf");
        const WebDav::Result<> removed = removal.run(client, listed);
        EXPECT_EQ(removed.hasError(), !c.gone);
        EXPECT_EQ(fixture.received(from, {"DELETE"}), c.deletes);
        EXPECT_EQ(fixture.watch.exists("/personal/f1"), !c.gone);
        EXPECT_EQ(removal.listingContradicted(), c.contradicted);
        fixture.watch.clearFaults();
    }
}

// A 404 on the playlist file's delete while the folder still shows the file
// is no proof that it went: the playlist stays, without the files that went
// before it, whether the removal has the folder's listing or lists it
// itself.
TEST_F(PlaylistFolderRemovalTest, A404OnThePlaylistFileKeepsThePlaylist) {
    for (const bool withListing : {true, false}) {
        SCOPED_TRACE(withListing ? "with the listing" : "listing it itself");
        seedFolder();
        const auto listed = withListing ? listing("/personal/f1", "") : nullptr;
        fixture.watch.failRequest("DELETE", "/personal/f1/playlist.jspf", 404);
        const size_t from = fixture.mark();
        WebDav::Client client = fixture.client();
        PlaylistFolderRemoval removal("/personal/f1/playlist.jspf");
        const WebDav::Result<> removed = withListing ? removal.run(client, listed) : removal.run(client, false);
        EXPECT_TRUE(removed.hasError());
        EXPECT_FALSE(removal.playlistFileGone());
        EXPECT_EQ(fixture.received(from, {"DELETE"}),
                  (Strings{"DELETE /personal/f1/k1.sbc", "DELETE /personal/f1/sub/x.sbc", "DELETE /personal/f1/sub",
                           "DELETE /personal/f1/playlist.jspf"}));
        EXPECT_TRUE(fixture.watch.exists("/personal/f1/playlist.jspf"));
        EXPECT_TRUE(fixture.watch.exists("/personal/f1"));
        fixture.watch.clearFaults();
    }
}

// A delete of the playlist file answered with a failure proves nothing: the
// watch may have carried it out. A listing of the folder taken at once
// decides: one with the file keeps the playlist and its folder, and without
// one the file is in doubt and the folder stays. One without the file is one answer
// against the delete's: the file's own 404 agrees with it and takes the
// removal on, while a file that answers keeps the playlist whole, and one
// whose request fails is in doubt. Taken for still there, a playlist the
// watch deleted outranked a copy held elsewhere, which went as its
// duplicate; taken for gone on the listing alone, the folder's delete took
// the playlist file with it.
TEST(PlaylistFolderRemovalDoubtTest, AFailedDeleteOfThePlaylistFileIsSettledByAListing) {
    const struct {
        const char* name;
        bool carriedOut;
        bool listable;
        // The listing after the delete leaves the playlist file out.
        bool leftOut;
        Answer file;
        bool gone;
        bool inDoubt;
    } cases[] = {
        {"carried out", true, true, false, Answer::normal(), true, false},
        {"not carried out", false, true, false, Answer::normal(), false, false},
        {"carried out, the folder not listed after", true, false, false, Answer::normal(), false, true},
        {"not carried out, the listing after leaves the file out", false, true, true, Answer::normal(), false,
         false},
        {"not carried out, the listing after leaves the file out, the file answers 403", false, true, true,
         Answer::withStatus(403), false, true},
    };
    for (const auto& c : cases) {
        for (const bool withListing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withListing ? ", with the listing" : ", listing it itself"));
            auto watch = testpeers::InMemoryWatch::create();
            watch->addFolder("/personal/f1");
            watch->addFile("/personal/f1/playlist.jspf", "{}");
            watch->addFile("/personal/f1/k1.sbc", "audio");
            WebDav::Client client(watch, nullptr);
            std::shared_ptr<WebDav::FolderContent> listed;
            if (withListing)
                listed = client.listFolder(WebDav::Path("/personal/f1"), false).value();
            watch->failRequest("DELETE", "/personal/f1/playlist.jspf", Answer::withStatus(403, c.carriedOut));
            // Listing the folder itself, the removal lists it first.
            if (!c.listable)
                watch->failRequest("PROPFIND", "/personal/f1", Answer::withStatus(403), withListing ? 1 : 2);
            if (c.leftOut)
                watch->failRequest("PROPFIND", "/personal/f1", Answer::listingWithout("playlist.jspf"),
                                   withListing ? 1 : 2);
            if (c.file.kind != Answer::Kind::Normal)
                watch->failRequest("PROPFIND", "/personal/f1/playlist.jspf", c.file);
            PlaylistFolderRemoval removal("/personal/f1/playlist.jspf");
            const WebDav::Result<> removed = withListing ? removal.run(client, listed) : removal.run(client, true);
            EXPECT_EQ(removed.hasError(), !c.gone);
            EXPECT_EQ(removal.playlistFileGone(), c.gone);
            EXPECT_EQ(removal.playlistFileInDoubt(), c.inDoubt);
            EXPECT_EQ(removal.playlistFileKept(), !c.gone && !c.inDoubt);
            EXPECT_EQ(watch->exists("/personal/f1/playlist.jspf"), !c.carriedOut);
            EXPECT_FALSE(watch->exists("/personal/f1/k1.sbc"));
            EXPECT_EQ(watch->exists("/personal/f1"), !c.gone);
        }
    }
}

// A 404 on the delete of a folder whose listing just showed it, once every
// file it listed went, is settled by a listing taken at once: a 404 agrees
// that the folder is gone, and a listing without the playlist file stands
// against the delete's answer, so the folder stays and holds what that
// listing shows; a listing that fails or shows the playlist file leaves the
// first listing contradicted. Left contradicted by one answer, the folder
// was unread, and the bytes of the files the removal had deleted stayed
// reserved though the watch no longer held them.
TEST(PlaylistFolderRemovalDoubtTest, A404OnTheFoldersDeleteIsSettledByAListing) {
    const struct {
        const char* name;
        bool carriedOut;
        Answer listing;  // the listing after the delete
        bool gone;
        bool contradicted;
        uint64_t stays;  // the bytes the folder still holds by the removal
    } cases[] = {
        {"carried out", true, Answer::normal(), true, false, 0},
        {"not carried out", false, Answer::normal(), false, false, 4},
        {"not carried out, the folder lost to a listing as well", false, Answer::withStatus(404), true, false, 0},
        {"not carried out, the listing after is refused", false, Answer::withStatus(403), false, true, 0},
        {"not carried out, the listing after shows the playlist file", false,
         Answer::listingWithGhost("playlist.jspf"), false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto watch = testpeers::InMemoryWatch::create();
        watch->addFolder("/personal/f1");
        watch->addFile("/personal/f1/playlist.jspf", "{}");
        watch->addFile("/personal/f1/k1.sbc", "audio");
        WebDav::Client client(watch, nullptr);
        const auto listed = client.listFolder(WebDav::Path("/personal/f1"), false).value();
        // A file written after the listing, which the removal leaves.
        watch->addFile("/personal/f1/late.sbc", "late");
        watch->failRequest("DELETE", "/personal/f1", Answer::withStatus(404, c.carriedOut));
        watch->failRequest("PROPFIND", "/personal/f1", c.listing);
        PlaylistFolderRemoval removal("/personal/f1/playlist.jspf");
        const WebDav::Result<> removed = removal.run(client, listed);
        EXPECT_EQ(removed.hasError(), !c.gone);
        EXPECT_TRUE(removal.playlistFileGone());
        EXPECT_EQ(removal.listingContradicted(), c.contradicted);
        EXPECT_EQ(removal.strayBytes(), c.stays);
        EXPECT_FALSE(watch->exists("/personal/f1/k1.sbc"));
    }
}

// The removal tells the bytes of the folder's own files it took, so that a
// listing taken before it counts them no longer: a file whose delete the
// watch answered with success, or answered with a failure and a listing
// after left out. Not a file it keeps or whose folder it cannot list after,
// the playlist file, nor what a sub-folder held, which no listing of the
// folder counts.
TEST(PlaylistFolderRemovalRoomTest, TheRemovalCountsTheFilesItTook) {
    const std::string one = "audio one";
    const std::string two = "audio two!";
    const struct {
        const char* name;
        // Keeps the playlist and one, and deletes the rest.
        bool keepingOne;
        Answer twoDelete;
        // The listing after a refused delete fails.
        bool unlistable;
        uint64_t removed;
    } cases[] = {
        {"every file goes", false, Answer::normal(), false, one.size() + two.size()},
        {"the playlist kept", true, Answer::normal(), false, two.size()},
        {"two's delete refused", false, Answer::withStatus(403), false, one.size()},
        {"two's delete carried out but refused", false, Answer::withStatus(403, true), false,
         one.size() + two.size()},
        {"two's delete carried out but refused, the folder unlistable after", true, Answer::withStatus(403, true),
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto watch = testpeers::InMemoryWatch::create();
        watch->addFolder("/personal/f1");
        watch->addFile("/personal/f1/playlist.jspf", "{}");
        watch->addFile("/personal/f1/k1.sbc", one);
        watch->addFile("/personal/f1/k2.sbc", two);
        watch->addFile("/personal/f1/sub/x.sbc", "x");
        WebDav::Client client(watch, nullptr);
        const auto listed = client.listFolder(WebDav::Path("/personal/f1"), false).value();
        watch->failRequest("DELETE", "/personal/f1/k2.sbc", c.twoDelete);
        if (c.unlistable)
            watch->failRequest("PROPFIND", "/personal/f1", Answer::withStatus(409));
        PlaylistFolderRemoval removal("/personal/f1/playlist.jspf");
        if (c.keepingOne)
            removal.removeUnused(client, *listed, {WebDav::Path("/personal/f1/k1.sbc")});
        else
            removal.run(client, listed);
        EXPECT_EQ(removal.removedBytes(), c.removed);
    }
}

// Every file of the folder is tried, whatever the others answered, and the
// playlist file goes last, only once every other file went: a delete the
// watch refuses for good keeps the playlist file, which still names the
// files that stay, and the removal fails. Deleted first, the playlist file
// left the folder's files without their playlist, the other files were never
// tried, and the removal answered success. A refusal the watch carried out
// all the same is settled by a listing and the file's own 404, and the
// removal goes on; a listing that leaves out a file the watch kept is not
// enough.
TEST(PlaylistFolderRemovalOrderTest, ThePlaylistFileGoesLastAndOnlyOnceEveryOtherFileWent) {
    const struct {
        const char* name;
        Answer k2Delete;
        Strings deletes;
        bool gone;
        Strings left;  // what the folder still holds
        // The listing after k2's delete leaves k2 out.
        bool k2LeftOut = false;
    } cases[] = {
        {"every delete carried out", Answer::normal(),
         {"/personal/f1/k1.sbc", "/personal/f1/k2.sbc", "/personal/f1/k3.sbc", "/personal/f1/k4.sbc",
          "/personal/f1/playlist.jspf", "/personal/f1"},
         true, {}},
        {"k2 refused for good", Answer::withStatus(403),
         {"/personal/f1/k1.sbc", "/personal/f1/k2.sbc", "/personal/f1/k3.sbc", "/personal/f1/k4.sbc"}, false,
         {"/personal/f1/k2.sbc", "/personal/f1/playlist.jspf"}},
        {"k2 refused, the listing after leaves it out", Answer::withStatus(403),
         {"/personal/f1/k1.sbc", "/personal/f1/k2.sbc", "/personal/f1/k3.sbc", "/personal/f1/k4.sbc"}, false,
         {"/personal/f1/k2.sbc", "/personal/f1/playlist.jspf"}, true},
        {"k2 refused but carried out", Answer::withStatus(500, true),
         {"/personal/f1/k1.sbc", "/personal/f1/k2.sbc", "/personal/f1/k3.sbc", "/personal/f1/k4.sbc",
          "/personal/f1/playlist.jspf", "/personal/f1"},
         true, {}},
        {"k2 answers 404 but stays", Answer::withStatus(404),
         {"/personal/f1/k1.sbc", "/personal/f1/k2.sbc", "/personal/f1/k3.sbc", "/personal/f1/k4.sbc"}, false,
         {"/personal/f1/k2.sbc", "/personal/f1/playlist.jspf"}},
        {"the link lost at k2", Answer::lost(),
         {"/personal/f1/k1.sbc", "/personal/f1/k2.sbc"}, false,
         {"/personal/f1/k2.sbc", "/personal/f1/k3.sbc", "/personal/f1/k4.sbc", "/personal/f1/playlist.jspf"}},
    };
    for (const auto& c : cases) {
        for (const bool withListing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withListing ? ", with the listing" : ", listing it itself"));
            auto watch = testpeers::InMemoryWatch::create();
            watch->addFolder("/personal/f1");
            watch->addFile("/personal/f1/playlist.jspf", "{}");
            for (const char* key : {"k1", "k2", "k3", "k4"})
                watch->addFile(std::string("/personal/f1/") + key + ".sbc", std::string("audio of ") + key);
            WebDav::Client client(watch, nullptr);
            std::shared_ptr<WebDav::FolderContent> listed;
            if (withListing)
                listed = client.listFolder(WebDav::Path("/personal/f1"), false).value();
            watch->failRequest("DELETE", "/personal/f1/k2.sbc", c.k2Delete);
            // Listing the folder itself, the removal lists it first.
            if (c.k2LeftOut)
                watch->failRequest("PROPFIND", "/personal/f1", Answer::listingWithout("k2.sbc"), withListing ? 1 : 2);
            const size_t from = watch->requestCount();
            PlaylistFolderRemoval removal("/personal/f1/playlist.jspf");
            const WebDav::Result<> removed = withListing ? removal.run(client, listed) : removal.run(client, true);
            Strings deletes;
            const auto requests = watch->requests();
            for (size_t i = from; i < requests.size(); ++i) {
                // The sender's own attempts again are not the removal's.
                if (requests[i].method == "DELETE" && requests[i].attempt == 1)
                    deletes.push_back(requests[i].path);
            }
            EXPECT_EQ(deletes, c.deletes);
            EXPECT_EQ(removed.hasError(), !c.gone);
            EXPECT_EQ(removal.playlistFileGone(), c.gone);
            EXPECT_FALSE(removal.playlistFileInDoubt());
            Strings left;
            for (const auto& entry : watch->tree("/personal/f1"))
                left.push_back(entry.first);
            EXPECT_EQ(left, c.left);
            EXPECT_EQ(watch->exists("/personal/f1"), !c.gone);
            // What the watch still holds beside the playlist file is said.
            Strings strays;
            for (const auto& file : removal.strayFiles())
                strays.push_back(file.first);
            Strings expectedStrays(c.left);
            expectedStrays.erase(std::remove(expectedStrays.begin(), expectedStrays.end(), "/personal/f1/playlist.jspf"),
                                 expectedStrays.end());
            EXPECT_EQ(strays, expectedStrays);
        }
    }
}

// A removal that lists the folder itself lists it before anything goes. A
// folder it cannot list keeps everything, its playlist file first: deleted
// ahead of a listing the watch then refused, the file left the folder's
// tracks without their playlist, and the master and all-tracks files naming
// it. So does a 404 on the folder of a file the library holds, or a listing
// that leaves that file out: each contradicts what the library knows. Of a
// file it does not hold, the 404 says the folder is gone only when the file's
// own request agrees: here the file answers.
TEST_F(PlaylistFolderRemovalTest, AFolderThatCannotBeListedKeepsEverything) {
    const std::string withoutFile =
        StandInWatch::listing({"/personal/f1/", "/personal/f1/sub/"}, {"/personal/f1/k1.sbc"});
    const struct {
        const char* name;
        int status;
        std::string reply;  // the folder's listing, answered with status 207
        bool held;
        bool gone;
    } cases[] = {
        {"403", 403, "", true, false},
        {"403, not known to be held", 403, "", false, false},
        {"404", 404, "", true, false},
        {"404, not known to be held", 404, "", false, false},
        {"a listing without the held file", 207, withoutFile, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seedFolder();
        const auto before = fixture.watch.tree("/personal");
        if (c.reply.empty())
            fixture.watch.failRequest("PROPFIND", "/personal/f1", c.status);
        else
            fixture.watch.failRequest("PROPFIND", "/personal/f1", c.status, c.reply, "application/xml");
        const size_t from = fixture.mark();
        WebDav::Client client = fixture.client();
        PlaylistFolderRemoval removal("/personal/f1/playlist.jspf");
        EXPECT_EQ(removal.run(client, c.held).hasError(), !c.gone);
        EXPECT_EQ(removal.playlistFileGone(), c.gone);
        EXPECT_FALSE(removal.playlistFileInDoubt());
        EXPECT_EQ(fixture.received(from, {"DELETE"}), Strings());
        EXPECT_EQ(fixture.watch.tree("/personal"), before);
        fixture.watch.clearFaults();
    }
}

}  // namespace
