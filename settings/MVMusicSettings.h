#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class MVMusicSettings;

// Told on the thread that made the change; every operation does nothing
// unless overridden.
class MVMusicSettingsListener {
public:
    virtual ~MVMusicSettingsListener() = default;
    // The set of music folders changed (not merely its order or letter case).
    virtual void musicFoldersChanged(MVMusicSettings* settings);
    // Never called by the store; kept so that listeners can share one handler.
    virtual void libraryChanged(MVMusicSettings* settings);
    // "UseReplayGain" changed.
    virtual void settingChanged(MVMusicSettings* settings);
};

// The music feature's preferences: registry values under
// "Software\Movaro\Lumbra\Music" of the current user, and a manually entered
// watch address that lives only as long as the process. The library searches
// and the transport read it from worker threads while the music screens
// change it, so every access is locked.
class MVMusicSettings {
public:
    static MVMusicSettings& instance();

    // The program uses instance(); a store of its own reads the registry afresh.
    MVMusicSettings();

    MVMusicSettings(const MVMusicSettings&) = delete;
    MVMusicSettings& operator=(const MVMusicSettings&) = delete;

    // "MusicFolders" split at ";"; an empty value gives no folder; without
    // the value, the My Music folder alone (or nothing when there is none).
    std::vector<std::string> musicFolders();
    // Writes "MusicFolders"; tells the listeners when the set of folders
    // changed: another count, or an old folder missing from the new list
    // (letter case and order do not count).
    void setMusicFolders(const std::vector<std::string>& folders);
    // The folders of the user's music library: the My Music folder when it
    // exists.
    std::vector<std::string> libraryMusicFolders();
    std::string myMusicFolder();

    // "SelectedPlaylists" split at ";" with empty pieces kept; without the
    // value, one empty identifier.
    std::vector<std::string> selectedPlaylists();
    // Writes "SelectedPlaylists" in one write; nobody is told. False when the
    // settings refused it (a full disk, a hive at its bound) and the value
    // stays as it was.
    bool setSelectedPlaylists(const std::vector<std::string>& identifiers);
    // "DeselectedPlaylists", where an earlier version kept the playlists the
    // user took off the watch apart from the selected ones; it is only read,
    // until the first write of both sets in "SelectedPlaylists" makes it
    // stale. A settings file without the value has none.
    std::vector<std::string> deselectedPlaylists();
    // Deletes "DeselectedPlaylists"; true when it is gone.
    bool forgetDeselectedPlaylists();

    // Writes "UseReplayGain" (1 on, 0 off) and tells the listeners, unless
    // the stored value already means the same (only 1 is on).
    void setUseReplayGain(bool use);

    std::string getManualDeviceAddress();
    std::string getManualDeviceKey();
    void setManualDeviceAddress(const std::string& address);
    void setManualDeviceKey(const std::string& key);

    // Values of the music key; false (and the out value untouched) when the
    // value is missing or of another type.
    bool readDword(const std::string& valueName, uint32_t& value);
    bool writeDword(const std::string& valueName, uint32_t value);
    bool readString(const std::string& valueName, std::string& value);
    bool writeString(const std::string& valueName, const std::string& value);

    // Each listener adds itself once and removes itself before it goes away.
    void addListener(MVMusicSettingsListener* listener);
    void removeListener(MVMusicSettingsListener* listener);

    // Whether the device layer connects to the watch over TLS; set again to
    // true whenever the music screens start.
    std::atomic<bool> useTls{true};
    // "IsPlaylistsHintShown" and "IsOnboardingFlowShown" as read when the
    // store was made; their writers keep them up to date.
    std::atomic<bool> playlistsHintShown{false};
    std::atomic<bool> onboardingFlowShown{false};

    static constexpr const char* KeyPath = "Software\\Movaro\\Lumbra\\Music";
    static constexpr const char* MusicFoldersValue = "MusicFolders";
    static constexpr const char* SelectedPlaylistsValue = "SelectedPlaylists";
    static constexpr const char* DeselectedPlaylistsValue = "DeselectedPlaylists";
    static constexpr const char* UseReplayGainValue = "UseReplayGain";
    static constexpr const char* SearchITunesValue = "SearchITunes";
    static constexpr const char* IsPlaylistsHintShownValue = "IsPlaylistsHintShown";
    static constexpr const char* IsOnboardingFlowShownValue = "IsOnboardingFlowShown";
    static constexpr const char* RequestTimeoutForTLSValue = "requestTimeoutForTLS";

    // What the readers of "SearchITunes" and "requestTimeoutForTLS" apply
    // when the value is missing.
    static constexpr bool DefaultSearchITunes = true;
    static constexpr uint32_t DefaultRequestTimeoutForTLS = 40;

private:
    std::vector<MVMusicSettingsListener*> listenersCopy();

    // Orders the registry reads and writes of one operation against those of
    // others (a folder change reads, writes and compares as one step).
    std::recursive_mutex mutex_;
    std::string manualDeviceAddress_;
    std::string manualDeviceKey_;
    std::set<MVMusicSettingsListener*> listeners_;
};
