/*
 * Keeps protected texts in one section of an XML file. Writing protects the value and then stores
 * it; reading fetches the text and unprotects it. The overloads without a store argument use one
 * process-wide object.
 */
#include "settings/UserStore.h"

#include <optional>

#include "platform/KnownFolders.h"
#include "settings/TavrinoConfig.h"
#include "toolkit/WinToolkit.h"

TavrinoConfig& UserStore::instance() {
    static TavrinoConfig store(filePath());
    return store;
}

std::string UserStore::filePath() {
    std::string folder = platform::KnownFolders::localAppData(true);
    // Both fallbacks return a relative name, so the file then lies in the process's current
    // folder.
    if (folder.empty())
        return FileName;
    folder += "/";
    folder += FolderName;
    if (!platform::KnownFolders::createFolder(folder))
        return FileName;
    return folder + "/" + FileName;
}

bool UserStore::setProtectedValue(const std::string& key, TavrinoConfig& store, const std::string& value) {
    std::string protectedText;
    if (!MovaroWinToolkit::ProtectString(protectedText, value))
        return false;
    if (key.empty())
        return false;
    return store.setString(key, protectedText, SectionName);
}

bool UserStore::setProtectedValue(const std::string& key, const std::string& value) {
    return setProtectedValue(key, instance(), value);
}

std::string UserStore::getValue(const std::string& key, TavrinoConfig& store) {
    return store.getString(key, SectionName).value_or(std::string());
}

std::string UserStore::getProtectedValue(const std::string& key, TavrinoConfig& store) {
    std::string stored = getValue(key, store);
    if (stored.empty())
        return std::string();
    std::string clear;
    // Whatever was put into clear is dropped on failure; the caller gets the same empty answer as
    // for a missing key.
    if (!MovaroWinToolkit::UnprotectString(clear, stored))
        return std::string();
    return clear;
}

std::string UserStore::getProtectedValue(const std::string& key) {
    return getProtectedValue(key, instance());
}
