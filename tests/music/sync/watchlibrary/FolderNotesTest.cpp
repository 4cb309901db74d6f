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
// counted and of a room not known, and only for playlist folders of the music
// root with an identity no longer than any real one; beside them the streaks
// of readings that found a path unread, of paths in the folders kept only. A
// damaged line is skipped alone, and a folder no longer noted is gone with
// its streaks.
TEST(FolderNotesTest, TheNextStartReadsBackWhatTheLastNoted) {
    const std::string file = testsupport::rootPath("notes/watch.folders");
    const std::string odd = std::string("/personal/f \n\xff\x01 x");
    const FolderNotes::Notes kept{
        {"/personal/fa", {120, "machine:id-Alpha", "machine:id-Alpha", {{"/personal/fa/k1.sbc", 100}}, false, false}},
        {"/personal/fd", {9, "/personal/fd/playlist.jspf", "machine::database", {}, true, false}},
        {odd, {7, "", "machine::/home/u/\xfe list.m3u", {{odd + "/k 2.sbc", 5}, {odd + "/k3.sbc", 0}}, false, false}},
        {"/personal/fe", {0, "", "", {}, false, false}},
        {"/personal/fm", {0, "", "", {}, false, true}},
        {"/personal/fn", {2, "", "", {{"/personal/fn/k.sbc", 2}}, true, true}},
    };
    FolderNotes::Notes given = kept;
    given["/personal/fb"] = {3, "k", "machine:pl-2:", {}, false, false};
    given["/elsewhere/fa"] = {4, "", "machine:pl-3:", {}, false, false};
    given["/personal/fa/deeper"] = {5, "", "machine:pl-4:", {}, false, false};
    given["/personal"] = {6, "", "", {}, false, false};
    given["/personal/ff"] = {10, "", "", {{"/personal/fa/k1.sbc", 10}}, false, false};
    given["/personal/fc"] = {8, "", std::string(Music::UploadRecord::kLongestIdentity + 1, 'x'), {}, false, false};
    const Music::PathRecord::Streaks keptStreaks{
        {"/personal/fd/playlist.jspf", {4, 2}}, {odd + "/playlist.jspf", {10, 7}}, {"/personal/fe/other", {5, 1}}};
    Music::PathRecord::Streaks givenStreaks = keptStreaks;
    givenStreaks["/personal/fb/playlist.jspf"] = {4, 1};
    givenStreaks["/personal/fx/playlist.jspf"] = {4, 1};
    givenStreaks["/personal/fa/playlist.jspf"] = {4, 0};
    {
        FolderNotes noted(file);
        EXPECT_TRUE(noted.replace(given, givenStreaks));
        given.erase("/personal/fb");
        EXPECT_TRUE(noted.replace(given, givenStreaks));
        EXPECT_EQ(noted.notes(), kept);
        EXPECT_EQ(noted.streaks(), keptStreaks);
    }
    // Damaged lines after the first, which names the file's form.
    const std::string written = testsupport::readFile(file);
    const size_t firstLine = written.find('\n') + 1;
    testsupport::writeFile(file, written.substr(0, firstLine) + "not base64 !\n\n" + written.substr(firstLine) +
                                     "12 zz - -\n-5 " +
                                     base64("/personal/fg") + " - -\n4 " + base64("/elsewhere/fa") + " - -\n3 " +
                                     base64("/personal/fh") + " -\n2 " + base64("/personal/fi") + " - - -\n1 " +
                                     base64("/personal/fj") + " - - 5\n1 " + base64("/personal/fk") + " - - x " +
                                     base64("/personal/fk/k.sbc") + "\n1 " + base64("/personal/fl") + " - - ? 4 " +
                                     base64("/personal/fl/k.sbc") + "\n0 " + base64("/personal/fo") + " - - * ?\n0 " +
                                     base64("/personal/fp") + " - - * *\n0 " + base64("/personal/fq") +
                                     " - - !4:0\n0 " + base64("/personal/fr") + " - - !x:1\n0 " +
                                     base64("/personal/fs") + " - - !4:1 *\n0 " + base64("/personal/ft") +
                                     " - - !4:1 !4:1\n0 " + base64("/personal/fu") + " - - !4\npath " +
                                     base64("/personal/fz/playlist.jspf") + " !4:1\npath - !4:1\npath " +
                                     base64("/personal/fa/playlist.jspf") + " !4:0\npath " +
                                     base64("/personal/fa/playlist.jspf") + " !4:1 !4:1\npath " +
                                     base64("/personal/fa/playlist.jspf") + "\n");

    FolderNotes read(file);
    EXPECT_EQ(read.notes(), kept);
    EXPECT_EQ(read.streaks(), keptStreaks);
    EXPECT_FALSE(read.noteOf("/personal/fb"));
    ASSERT_TRUE(read.noteOf(odd));
    EXPECT_EQ(read.noteOf(odd)->bytes, 7u);
    EXPECT_EQ(read.identityIn("/personal/fa/playlist.jspf"), "machine:id-Alpha");
    EXPECT_EQ(read.identityIn(odd + "/playlist.jspf"), "machine::/home/u/\xfe list.m3u");
    for (const char* refused : {"/personal/fb/playlist.jspf", "/elsewhere/fa/playlist.jspf",
                                "/personal/fc/playlist.jspf"})
        EXPECT_EQ(read.identityIn(refused), "") << refused;
}

// A file of the earlier form, which kept the streak of a folder's playlist
// file at the end of the folder's line, reads as before, and the next notes
// written replace it in the present form, even when they say the same.
TEST(FolderNotesTest, AFileOfTheEarlierFormIsReadOnce) {
    const std::string file = testsupport::rootPath("notes/watch.folders");
    testsupport::writeFile(file, "0 " + base64("/personal/fd") + " - - !4:2\n5 " + base64("/personal/fe") + " - - 5 " +
                                     base64("/personal/fe/k.sbc") + "\n");
    const FolderNotes::Notes notes{{"/personal/fd", {}},
                                   {"/personal/fe", {5, "", "", {{"/personal/fe/k.sbc", 5}}, false, false}}};
    const Music::PathRecord::Streaks streaks{{"/personal/fd/playlist.jspf", {4, 2}}};
    {
        FolderNotes earlier(file);
        EXPECT_EQ(earlier.notes(), notes);
        EXPECT_EQ(earlier.streaks(), streaks);
        EXPECT_TRUE(earlier.replace(notes, streaks));
    }
    EXPECT_EQ(testsupport::readFile(file).rfind("movaro-folder-notes 2\n", 0), 0u);
    FolderNotes present(file);
    EXPECT_EQ(present.notes(), notes);
    EXPECT_EQ(present.streaks(), streaks);
}

// A file that cannot be written leaves what the next start reads as it was,
// while this process knows the new notes: no regular file there is left
// alone, and a folder that could not be made is tried again at the next
// replace, even of the same notes.
TEST(FolderNotesTest, WhatCannotBeWrittenIsKnownAllTheSame) {
    const FolderNotes::Notes notes{{"/personal/fa", {120, "machine:id-Alpha", "machine:id-Alpha", {}, false, false}}};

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
