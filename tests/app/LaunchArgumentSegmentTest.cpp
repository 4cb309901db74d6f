#include "app/LaunchArgumentSegment.h"
#include "platform/KnownFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

std::string segmentPath() {
    return platform::KnownFolders::runtime() + "/" + LaunchArgumentSegment::SegmentName;
}

TEST(LaunchArgumentSegmentTest, TheArgumentIsTakenOnceAndTheSegmentGoes) {
    ASSERT_TRUE(LaunchArgumentSegment::write("forcesync"));
    struct stat info {};
    ASSERT_EQ(0, ::stat(segmentPath().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ(LaunchArgumentSegment::SegmentSize, static_cast<std::size_t>(info.st_size));

    // A segment left over is replaced by the next hand-off.
    ASSERT_TRUE(LaunchArgumentSegment::write("firmware"));
    EXPECT_EQ("firmware", LaunchArgumentSegment::take());
    EXPECT_NE(0, ::stat(segmentPath().c_str(), &info));
    EXPECT_EQ("", LaunchArgumentSegment::take());

    ASSERT_TRUE(LaunchArgumentSegment::write(""));
    EXPECT_EQ("", LaunchArgumentSegment::take());
}

TEST(LaunchArgumentSegmentTest, AnArgumentTooLargeForTheSegmentLeavesNoSegment) {
    EXPECT_FALSE(LaunchArgumentSegment::write(std::string(600, 'x')));
    struct stat info {};
    EXPECT_NE(0, ::stat(segmentPath().c_str(), &info));
    EXPECT_EQ("", LaunchArgumentSegment::take());
}

}  // namespace
