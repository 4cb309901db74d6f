/*
 * Picks locale names out of environment variables; one helper takes the first non-empty value in
 * order of precedence, so a variable set to nothing counts as unset.
 */
#include "platform/UserLocale.h"

#include "platform/Environment.h"

#include <initializer_list>

namespace platform {
namespace {

std::string firstSetVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string value = environmentVariable(name);
        if (!value.empty())
            return value;
    }
    return std::string();
}

}  // namespace

std::string UserLocale::region() {
    return firstSetVariable({"LC_ALL", "LC_ADDRESS", "LANG"});
}

std::string UserLocale::messages() {
    return firstSetVariable({"LC_ALL", "LC_MESSAGES", "LANG"});
}

std::vector<std::string> UserLocale::preferredLanguages() {
    std::string list = firstSetVariable({"LANGUAGE"});
    if (list.empty())
        list = messages();
    std::vector<std::string> names;
    std::string::size_type start = 0;
    // "de:en" gives "de", then start moves to 3 and the last pass gives "en". Empty parts are
    // kept, and an empty list gives one empty name.
    for (;;) {
        const std::string::size_type end = list.find(':', start);
        names.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return names;
        start = end + 1;
    }
}

}  // namespace platform
