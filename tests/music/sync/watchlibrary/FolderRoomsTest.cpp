#include "music/sync/watchlibrary/FolderRooms.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Music::FolderRooms;

// What one start of the program noted, the next reads back byte for byte,
// paths and keys that are no UTF-8 and hold spaces and line breaks included;
// a damaged line is skipped alone, and a folder no longer noted is gone.
TEST(FolderRoomsTest, TheNextStartReadsBackWhatTheLastNoted) {
    const std::string file = testsupport::rootPath("rooms/watch.rooms");
    const std::string odd = std::string("/personal/f \n\xff\x01 x");
    {
        FolderRooms noted(file);
        noted.replace({{"/personal/fa", {120, "machine:id-Alpha"}}, {odd, {7, ""}}, {"/personal/fb", {3, "k"}}});
        noted.replace({{"/personal/fa", {120, "machine:id-Alpha"}}, {odd, {7, ""}}});
    }
    testsupport::writeFile(file, testsupport::readFile(file) + "12 zz -\n-5 2f -\n\n");

    FolderRooms read(file);
    EXPECT_EQ(read.rooms(), (FolderRooms::Rooms{{"/personal/fa", {120, "machine:id-Alpha"}}, {odd, {7, ""}}}));
    EXPECT_FALSE(read.roomOf("/personal/fb"));
    ASSERT_TRUE(read.roomOf(odd));
    EXPECT_EQ(read.roomOf(odd)->bytes, 7u);
}

}  // namespace
