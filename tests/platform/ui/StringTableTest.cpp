#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

using platform::ui::StringTable;

namespace {

struct Case {
    unsigned id;
    uint16_t language;
    const char* expected;
};

// Translated texts, the English fall-back for languages and ids without a
// text, and the escapes of the table files.
const Case kCases[] = {
    {104, 1033, "Sync Now"},
    {104, 1031, "Jetzt synchronisieren"},
    {124, 1036, "Erreur"},
    {177, 1041, "メインメニュー"},
    {104, 2057, "Sync Now"},
    {104, 5129, "Sync Now"},
    {130, 3082, "Movaro Lumbra v%s"},
    {174, 1033, "Exiting Movaro Lumbra will stop the current music transfer.\nAre you sure you want to exit?"},
    {136, 1033, "Zip Files (*.zip)|*.zip|"},
    {9999, 1031, ""},
    {9999, 1033, ""},
};

TEST(StringTableTest, TextsByLanguageWithEnglishFallBack) {
    for (const Case& c : kCases)
        EXPECT_EQ(StringTable::loadString(c.id, c.language), c.expected) << c.id << " in " << c.language;
}

}  // namespace
