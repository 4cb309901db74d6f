/*
 * Reduces the command line to a few flags or one free argument, and these to a launch mode.
 * launchMode only reads what the last parse left, so parse comes first.
 */
#include "app/CommandLineParser.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <vector>

void CommandLineParser::parse(const std::string& commandLine) {
    autorun = boost::algorithm::icontains(commandLine, "/autorun");
    main = boost::algorithm::icontains(commandLine, "/main");
    preferences = boost::algorithm::icontains(commandLine, "/preferences");
    waitParentExit = boost::algorithm::icontains(commandLine, waitParentExitOption());
    hasArgument = false;
    argument.clear();
    if (autorun || main || preferences)
        return;

    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type slash = commandLine.find('/', start);
        // At the last piece slash is npos, and substr cuts the huge count to the end of the text.
        pieces.push_back(commandLine.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // Without this check the bare option, which has no slash, would be taken as the free argument.
    if (pieces.size() == 1 && boost::algorithm::iequals(pieces.front(), waitParentExitOption()))
        return;
    // Searched from the back: "a/b c/ " splits into "a", "b c" and " "; the last is blank after
    // trimming, so the argument is "b c".
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        argument = boost::algorithm::trim_copy(*piece);
        if (!argument.empty()) {
            hasArgument = true;
            return;
        }
    }
}

std::string CommandLineParser::join(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return text;
}

LaunchMode CommandLineParser::launchMode() const {
    if (main)
        return LaunchMode::ShowMain;
    if (preferences)
        return LaunchMode::Preferences;
    if (hasArgument)
        return LaunchMode::ShowUrl;
    return LaunchMode::ShowMain;
}
