/*
 * Runs launch command lines through the parser and compares the flags, the one argument and the
 * launch mode that come out. A table holds the parsing rules, one row per command line. The second
 * test covers the step that turns the process arguments into such a line.
 */
#include "app/CommandLineParser.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineParserTest, OptionsAnywhereAndTheLastNonEmptyPiece) {
    struct Case {
        const char* commandLine;
        bool autorun;
        bool main;
        bool preferences;
        bool waitParentExit;
        bool hasArgument;
        const char* argument;
        LaunchMode mode;
    };
    // In "/a/ b c /  /" the slashes part "a", "b c" and blanks, and the last piece with text, "b
    // c", becomes the argument. "/mainly" still sets main, so an option needs no word end. With
    // both /preferences and /main the mode is ShowMain, and /autorun keeps "forcesync" from
    // becoming an argument.
    const Case cases[] = {
        {"", false, false, false, false, false, "", LaunchMode::ShowMain},
        {"/autorun", true, false, false, false, false, "", LaunchMode::ShowMain},
        {"/MAIN", false, true, false, false, false, "", LaunchMode::ShowMain},
        {"/mainly", false, true, false, false, false, "", LaunchMode::ShowMain},
        {"/preferences /main", false, true, true, false, false, "", LaunchMode::ShowMain},
        {"/Preferences", false, false, true, false, false, "", LaunchMode::Preferences},
        {"--wait_parent_exit", false, false, false, true, false, "", LaunchMode::ShowMain},
        {"--WAIT_PARENT_EXIT", false, false, false, true, false, "", LaunchMode::ShowMain},
        {"forcesync", false, false, false, false, true, "forcesync", LaunchMode::ShowUrl},
        {"/forcesync", false, false, false, false, true, "forcesync", LaunchMode::ShowUrl},
        {"/a/ b c /  /", false, false, false, false, true, "b c", LaunchMode::ShowUrl},
        {"/ / ", false, false, false, false, false, "", LaunchMode::ShowMain},
        {"--wait_parent_exit /firmware", false, false, false, true, true, "firmware", LaunchMode::ShowUrl},
        {"/autorun /forcesync", true, false, false, false, false, "", LaunchMode::ShowMain},
    };
    for (const Case& item : cases) {
        // A new parser for each row keeps flags set by one row out of the next.
        CommandLineParser parser;
        parser.parse(item.commandLine);
        EXPECT_EQ(item.autorun, parser.autorun) << item.commandLine;
        EXPECT_EQ(item.main, parser.main) << item.commandLine;
        EXPECT_EQ(item.preferences, parser.preferences) << item.commandLine;
        EXPECT_EQ(item.waitParentExit, parser.waitParentExit) << item.commandLine;
        EXPECT_EQ(item.hasArgument, parser.hasArgument) << item.commandLine;
        EXPECT_EQ(item.argument, parser.argument) << item.commandLine;
        EXPECT_EQ(item.mode, parser.launchMode()) << item.commandLine;
    }
}

TEST(CommandLineParserTest, ArgumentsAreJoinedWithSpaces) {
    char program[] = "MovaroLumbra";
    char first[] = "/a";
    char second[] = "b c";
    char* argv[] = {program, first, second, nullptr};
    // The program name is left out, and "b c" gets no quotes, so the line no longer shows where
    // one argument ended.
    EXPECT_EQ("/a b c", CommandLineParser::join(3, argv));
    EXPECT_EQ("", CommandLineParser::join(1, argv));
}

}  // namespace
