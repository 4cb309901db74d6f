#include "music/sync/watchlibrary/FolderNotes.h"

#include "music/sync/watchlibrary/UploadRecord.h"
#include "tests/support/TestSupport.h"
#include "toolkit/WinToolkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using Music::FolderNotes;

std::string base64(const std::string& text) {
    return MovaroWinToolkit::Base64Encode(text.data(), text.size());
}

// What one start of the program noted, the next reads back byte for byte,
// paths and identities that are no UTF-8 and hold spaces and line breaks
// included, with the files known one by one and the marks of a subfolder not
// counted and of a room not known, and the streak of readings that found its
// playlist file unread, and only for playlist folders of the music root with
// an identity no longer than any real one; a damaged line is skipped alone,
// and a folder no longer noted is gone. A line of the earlier form, without
// a streak, reads as a folder last read.
TEST(FolderNotesTest, TheNextStartReadsBackWhatTheLastNoted) {
    const std::string file = testsupport::rootPath("notes/watch.folders");
    const std::string odd = std::string("/personal/f \n\xff\x01 x");
    const FolderNotes::Notes kept{
        {"/personal/fa", {120, "machine:id-Alpha", "machine:id-Alpha", {{"/personal/fa/k1.sbc", 100}}, false, false, {}}},
        {"/personal/fd", {9, "/personal/fd/playlist.jspf", "machine::database", {}, true, false, {4, 2}}},
        {odd, {7, "", "machine::/home/u/\xfe list.m3u", {{odd + "/k 2.sbc", 5}, {odd + "/k3.sbc", 0}}, false, false, {}}},
        {"/personal/fe", {0, "", "", {}, false, false, {5, 1}}},
        {"/personal/fm", {0, "", "", {}, false, true, {}}},
        {"/personal/fn", {2, "", "", {{"/personal/fn/k.sbc", 2}}, true, true, {10, 7}}},
    };
    FolderNotes::Notes given = kept;
    given["/personal/fb"] = {3, "k", "machine:pl-2:", {}, false, false, {}};
    given["/elsewhere/fa"] = {4, "", "machine:pl-3:", {}, false, false, {}};
    given["/personal/fa/deeper"] = {5, "", "machine:pl-4:", {}, false, false, {}};
    given["/personal"] = {6, "", "", {}, false, false, {}};
    given["/personal/ff"] = {10, "", "", {{"/personal/fa/k1.sbc", 10}}, false, false, {}};
    given["/personal/fc"] = {8, "", std::string(Music::UploadRecord::kLongestIdentity + 1, 'x'), {}, false, false, {}};
    {
        FolderNotes noted(file);
        EXPECT_TRUE(noted.replace(given));
        given.erase("/personal/fb");
        EXPECT_TRUE(noted.replace(given));
        EXPECT_EQ(noted.notes(), kept);
    }
    testsupport::writeFile(file, "not base64 !\n\n" + testsupport::readFile(file) + "12 zz - -\n-5 " +
                                     base64("/personal/fg") + " - -\n4 " + base64("/elsewhere/fa") + " - -\n3 " +
                                     base64("/personal/fh") + " -\n2 " + base64("/personal/fi") + " - - -\n1 " +
                                     base64("/personal/fj") + " - - 5\n1 " + base64("/personal/fk") + " - - x " +
                                     base64("/personal/fk/k.sbc") + "\n1 " + base64("/personal/fl") + " - - ? 4 " +
                                     base64("/personal/fl/k.sbc") + "\n0 " + base64("/personal/fo") + " - - * ?\n0 " +
                                     base64("/personal/fp") + " - - * *\n0 " + base64("/personal/fq") +
                                     " - - !4:0\n0 " + base64("/personal/fr") + " - - !x:1\n0 " +
                                     base64("/personal/fs") + " - - !4:1 *\n0 " + base64("/personal/ft") +
                                     " - - !4:1 !4:1\n0 " + base64("/personal/fu") + " - - !4\n");

    FolderNotes read(file);
    EXPECT_EQ(read.notes(), kept);
    EXPECT_FALSE(read.noteOf("/personal/fb"));
    ASSERT_TRUE(read.noteOf(odd));
    EXPECT_EQ(read.noteOf(odd)->bytes, 7u);
    EXPECT_EQ(read.identityIn("/personal/fa/playlist.jspf"), "machine:id-Alpha");
    EXPECT_EQ(read.identityIn(odd + "/playlist.jspf"), "machine::/home/u/\xfe list.m3u");
    for (const char* refused : {"/personal/fb/playlist.jspf", "/elsewhere/fa/playlist.jspf",
                                "/personal/fc/playlist.jspf"})
        EXPECT_EQ(read.identityIn(refused), "") << refused;
}

// A file that cannot be written leaves what the next start reads as it was,
// while this process knows the new notes: no regular file there is left
// alone, and a folder that could not be made is tried again at the next
// replace, even of the same notes.
TEST(FolderNotesTest, WhatCannotBeWrittenIsKnownAllTheSame) {
    const FolderNotes::Notes notes{{"/personal/fa", {120, "machine:id-Alpha", "machine:id-Alpha", {}, false, false, {}}}};

    const std::string fifo = testsupport::rootPath("fifo.folders");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FolderNotes held(fifo);
    EXPECT_FALSE(held.replace(notes));
    EXPECT_EQ(held.notes(), notes);
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);

    const std::string blocked = testsupport::rootPath("blocked");
    testsupport::writeFile(blocked, "a file where the folder goes");
    const std::string file = blocked + "/watch.folders";
    FolderNotes noted(file);
    EXPECT_FALSE(noted.replace(notes));
    EXPECT_EQ(noted.notes(), notes);
    std::filesystem::remove(blocked);
    EXPECT_TRUE(noted.replace(notes));
    EXPECT_EQ(FolderNotes(file).notes(), notes);
}

}  // namespace
