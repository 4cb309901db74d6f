/*
 * Builds the paths of embedded resources, registering them with Qt once, on the first request for
 * a path, even when several threads ask together.
 */
#include "resources/ResourcePaths.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <cctype>
#include <mutex>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void registerMovaroResources() {
    Q_INIT_RESOURCE(movaro_resources);
}

void ResourcePaths::ensureRegistered() {
    static std::once_flag once;
    std::call_once(once, registerMovaroResources);
}

std::string ResourcePaths::asset(const std::string& type, const std::string& name, uint16_t languageId) {
    ensureRegistered();
    // Qt compares resource names case-sensitively, so the name must match the stored capitals; the
    // type is used as given. "page.html" of type "23" in language 1033 becomes
    // ":/asset/1033/23/PAGE.HTML".
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ":/asset/" + std::to_string(languageId) + "/" + type + "/" + upper;
}

std::string ResourcePaths::stringTable(uint16_t languageId) {
    ensureRegistered();
    return ":/strings/" + std::to_string(languageId) + ".txt";
}

std::string ResourcePaths::updatePublicKey() {
    ensureRegistered();
    return ":/update/UpdatePublicKey.pem";
}

// The array is static and has no null at its end; callers count to FontCount and free nothing.
const char* const* ResourcePaths::fontNames() {
    static const char* const names[FontCount] = {"LATO-BOLD.TTF", "LATO-LIGHT.TTF", "LATO-REGULAR.TTF",
                                                 "LATO-SEMIBOLD.TTF"};
    return names;
}
