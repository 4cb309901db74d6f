/*
 * Checks that the same string id loads in whichever UI language was last set for the thread.
 */
#include "settings/RegionalSettings.h"
#include "uikit/UIStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(UIStringsTest, TextsComeInTheThreadsUILanguage) {
    RegionalSettings::setThreadUILanguage(1040);
    EXPECT_EQ(UIStrings::load(175), "Esci");
    RegionalSettings::setThreadUILanguage(1033);
    EXPECT_EQ(UIStrings::load(175), "Exit");
}

}  // namespace
