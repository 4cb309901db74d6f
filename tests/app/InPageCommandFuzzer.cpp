// libFuzzer entry point: a page names its command with the address it opens,
// so reading the command (and masking the address for the log line) must take
// any text quickly, a page may only send the window to web addresses, and no
// password value reaches the log line.
#include "app/InPageCommand.h"
#include "toolkit/LogMask.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// A field whose name begins with "pass" still holds a value.
bool showsPassword(const std::string& text) {
    for (size_t name = 0; name < text.size(); ++name) {
        if (name > 0 && isNameCharacter(text[name - 1]))
            continue;
        size_t end = name;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        if (end + 1 < text.size() && text[end] == '=' && text[end + 1] != '&' && text[end + 1] != '#' &&
            boost::algorithm::istarts_with(text.substr(name, end - name), "pass"))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    std::string argument;
    const InPageCommand command = InPageCommands::commandFromURL(url, argument);
    if ((command == InPageCommand::GoTo || command == InPageCommand::CloseAndGoTo) && !argument.empty() &&
        !boost::algorithm::istarts_with(argument, "http://") && !boost::algorithm::istarts_with(argument, "https://") &&
        !boost::algorithm::istarts_with(argument, "movaro://"))
        __builtin_trap();
    // A log line shows at most 64 KiB of an address and a short note.
    if (MV::hidePasswordsInLog(url).size() > 64 * 1024 + 64)
        __builtin_trap();
    if (showsPassword(MV::hidePasswordsAnywhereInLog(url)))
        __builtin_trap();
    return 0;
}
