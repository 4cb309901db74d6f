#pragma once

#include <string>
#include <vector>

namespace platform {

// The user's locale names as the session's environment gives them, in the
// form language_COUNTRY with an optional encoding after "." and modifier
// after "@"; an empty name when none is set.
class UserLocale {
public:
    // Where the user lives: LC_ALL, else LC_ADDRESS, else LANG.
    static std::string region();
    // The language of the user interface: LC_ALL, else LC_MESSAGES, else LANG.
    static std::string messages();
    // The languages the user prefers, best first: the ":"-separated LANGUAGE
    // list, else the user interface's language alone.
    static std::vector<std::string> preferredLanguages();
};

}  // namespace platform
