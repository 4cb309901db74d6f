/*
 * Manages a desktop entry file that starts the program at log-on. path alone decides where the
 * entry lies, so write and remove agree on the file as long as they get the same bundle
 * identifier.
 */
#include "platform/AutostartEntry.h"

#include "platform/AtomicFile.h"
#include "platform/KnownFolders.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {

// parent_path drops the last component, so "/home/u/.config/app" leads to
// "/home/u/.config/autostart". The suffix is appended as text, which keeps the dots inside the
// identifier.
std::string AutostartEntry::path(const std::string& bundleId) {
    std::filesystem::path folder = std::filesystem::path(KnownFolders::config()).parent_path() / "autostart";
    return (folder / (bundleId + ".desktop")).string();
}

bool AutostartEntry::write(const std::string& program, const std::string& name, const std::string& bundleId) {
    // Quoted as an Exec line wants it: '"', '`', '$' and '\' escaped inside
    // the quotes, then every backslash doubled once more for the entry's
    // string syntax, and '%' doubled so that it is no field code.
    std::string quoted;
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative and being refused. Traced
    // through the loop, a$b becomes a\\$b, one backslash becomes four, and 5% becomes 5%%.
    for (char c : program) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            errno = EINVAL;
            return false;
        }
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    std::string entry = path(bundleId);
    if (!KnownFolders::createFolder(std::filesystem::path(entry).parent_path().string()))
        return false;
    // Mode 0644 replaces the 0600 that AtomicFile::write uses by default, so others can read the
    // entry.
    return AtomicFile::write(entry,
                                       "[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=" + name + "\n"
                                       "Exec=\"" + quoted + "\" /autorun\n"
                                       "X-GNOME-Autostart-enabled=true\n",
                                       0644);
}

bool AutostartEntry::remove(const std::string& bundleId) {
    std::error_code error;
    std::filesystem::remove(path(bundleId), error);
    // An entry that did not exist sets no error, so removing twice succeeds both times.
    if (error)
        errno = error.value();
    return !error;
}

}  // namespace platform
