/*
 * Keeps the music preferences in the current user's registry and tells listeners about changes to
 * the folders and to replay gain. Values are read from the registry at each call rather than
 * cached, except the two "shown" flags, which the constructor loads. The setters that notify
 * follow one pattern: under the lock they compare with the stored value, write, and copy the
 * listener set; after releasing it they call the copied listeners. Lists are stored as one string
 * joined with ";", so no item may contain that character.
 */
#include "settings/MVMusicSettings.h"

#include <algorithm>
#include <filesystem>
#include <locale>
#include <optional>
#include <system_error>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "toolkit/WinToolkit.h"

void MVMusicSettingsListener::musicFoldersChanged(MVMusicSettings*) {}
void MVMusicSettingsListener::libraryChanged(MVMusicSettings*) {}
void MVMusicSettingsListener::settingChanged(MVMusicSettings*) {}

MVMusicSettings& MVMusicSettings::instance() {
    static MVMusicSettings settings;
    return settings;
}

MVMusicSettings::MVMusicSettings() {
    uint32_t shown = 0;
    // A missing value counts as not shown, and any number other than 0 as shown.
    playlistsHintShown = readDword(IsPlaylistsHintShownValue, shown) && shown != 0;
    shown = 0;
    onboardingFlowShown = readDword(IsOnboardingFlowShownValue, shown) && shown != 0;
}

bool MVMusicSettings::readDword(const std::string& valueName, uint32_t& value) {
    // The mutex is recursive because setMusicFolders, musicFolders and setUseReplayGain call these
    // accessors while they already hold it.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::optional<uint32_t> stored = platform::Registry::readDword(platform::Hive::CurrentUser, KeyPath, valueName);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

bool MVMusicSettings::writeDword(const std::string& valueName, uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return platform::Registry::writeDword(platform::Hive::CurrentUser, KeyPath, valueName, value);
}

bool MVMusicSettings::readString(const std::string& valueName, std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::optional<std::string> stored = platform::Registry::readString(platform::Hive::CurrentUser, KeyPath, valueName);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

bool MVMusicSettings::writeString(const std::string& valueName, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return platform::Registry::writeString(platform::Hive::CurrentUser, KeyPath, valueName, value);
}

std::string MVMusicSettings::myMusicFolder() {
    return platform::KnownFolders::music();
}

std::vector<std::string> MVMusicSettings::libraryMusicFolders() {
    std::vector<std::string> folders;
    std::string folder = myMusicFolder();
    std::error_code ignored;
    // With an error code, is_directory answers false for a path it cannot examine instead of
    // throwing.
    if (!folder.empty() && std::filesystem::is_directory(folder, ignored))
        folders.push_back(folder);
    return folders;
}

std::vector<std::string> MVMusicSettings::musicFolders() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string stored;
    // A missing value and an empty one differ: the first means no choice was stored and gives the
    // default folder, the second is a stored list without folders.
    if (!readString(MusicFoldersValue, stored)) {
        std::string folder = myMusicFolder();
        return folder.empty() ? std::vector<std::string>() : std::vector<std::string>{folder};
    }
    // Without this check the split would return one empty folder name.
    if (stored.empty())
        return std::vector<std::string>();
    return MovaroWinToolkit::SplitString(stored, ";");
}

void MVMusicSettings::setMusicFolders(const std::vector<std::string>& folders) {
    bool changed = false;
    std::vector<MVMusicSettingsListener*> listeners;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Must come before the write, since musicFolders reads the same registry value.
        std::vector<std::string> old = musicFolders();
        // Written even when the listeners will not be told, so a new order or letter case is still
        // stored.
        writeString(MusicFoldersValue, boost::algorithm::join(folders, ";"));
        changed = old.size() != folders.size();
        for (const std::string& folder : old) {
            if (changed)
                break;
            // With equal counts, one old folder missing from the new list is enough. From
            // "C:\A;D:\B" to "d:\b;c:\a" each old folder is found and nobody is told; to
            // "C:\A;D:\C" the folder D:\B is missing and the listeners are called.
            changed = std::none_of(folders.begin(), folders.end(), [&folder](const std::string& candidate) {
                return boost::algorithm::iequals(folder, candidate, std::locale());
            });
        }
        if (changed)
            listeners = listenersCopy();
    }
    // Called without the lock, so a listener may wait for another thread that uses the settings.
    // The loop runs over a copy, so a listener may also add or remove itself meanwhile.
    for (MVMusicSettingsListener* listener : listeners)
        listener->musicFoldersChanged(this);
}

std::vector<std::string> MVMusicSettings::selectedPlaylists() {
    std::string stored;
    // The result can be ignored: a missing value leaves the string empty, which splits like a
    // stored empty one.
    readString(SelectedPlaylistsValue, stored);
    return MovaroWinToolkit::SplitString(stored, ";");
}

bool MVMusicSettings::setSelectedPlaylists(const std::vector<std::string>& identifiers) {
    return writeString(SelectedPlaylistsValue, boost::algorithm::join(identifiers, ";"));
}

std::vector<std::string> MVMusicSettings::deselectedPlaylists() {
    std::string stored;
    readString(DeselectedPlaylistsValue, stored);
    return MovaroWinToolkit::SplitString(stored, ";");
}

bool MVMusicSettings::forgetDeselectedPlaylists() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return platform::Registry::deleteValue(platform::Hive::CurrentUser, KeyPath, DeselectedPlaylistsValue);
}

void MVMusicSettings::setUseReplayGain(bool use) {
    std::vector<MVMusicSettingsListener*> listeners;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        uint32_t stored = 0;
        // A stored 2 counts as off: switching off then returns early and leaves the 2, while
        // switching on writes 1. A missing value is off as well.
        bool current = readDword(UseReplayGainValue, stored) && stored == 1;
        if (current == use)
            return;
        writeDword(UseReplayGainValue, use ? 1 : 0);
        listeners = listenersCopy();
    }
    for (MVMusicSettingsListener* listener : listeners)
        listener->settingChanged(this);
}

std::string MVMusicSettings::getManualDeviceAddress() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return manualDeviceAddress_;
}

std::string MVMusicSettings::getManualDeviceKey() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return manualDeviceKey_;
}

void MVMusicSettings::setManualDeviceAddress(const std::string& address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    manualDeviceAddress_ = address;
}

void MVMusicSettings::setManualDeviceKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    manualDeviceKey_ = key;
}

void MVMusicSettings::addListener(MVMusicSettingsListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Null is ignored, and the set makes a second registration of the same listener have no
    // effect.
    if (listener)
        listeners_.insert(listener);
}

void MVMusicSettings::removeListener(MVMusicSettingsListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Removing a listener that was never added does nothing.
    listeners_.erase(listener);
}

// Takes no lock itself, so the caller must hold mutex_. The order is that of the set's pointers,
// not of registration.
std::vector<MVMusicSettingsListener*> MVMusicSettings::listenersCopy() {
    return std::vector<MVMusicSettingsListener*>(listeners_.begin(), listeners_.end());
}
