#include "settings/MVMusicSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KnownFolders.h"
#include "platform/Registry.h"

namespace {

using platform::Hive;
using platform::Registry;
using Strings = std::vector<std::string>;

struct CountingListener : MVMusicSettingsListener {
    int foldersChanged = 0;
    int settingsChanged = 0;
    void musicFoldersChanged(MVMusicSettings*) override { ++foldersChanged; }
    void settingChanged(MVMusicSettings*) override { ++settingsChanged; }
};

std::optional<std::string> storedString(const char* name) {
    return Registry::readString(Hive::CurrentUser, MVMusicSettings::KeyPath, name);
}

TEST(MVMusicSettingsTest, MusicFoldersFallBackToMyMusicOnlyWhenTheValueIsMissing) {
    MVMusicSettings settings;
    EXPECT_EQ(settings.musicFolders(), Strings{platform::KnownFolders::music()});

    struct Case {
        const char* stored;
        Strings expected;
    } cases[] = {
        {"", {}},
        {"/music/a", {"/music/a"}},
        {"/music/a;;/music/b", {"/music/a", "", "/music/b"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.writeString(MVMusicSettings::MusicFoldersValue, c.stored));
        EXPECT_EQ(settings.musicFolders(), c.expected) << c.stored;
    }
}

TEST(MVMusicSettingsTest, ListenersHearOfAChangedSetOfFoldersOnly) {
    MVMusicSettings settings;
    settings.setMusicFolders({"/Music/A", "/Music/B"});
    CountingListener first;
    CountingListener second;
    settings.addListener(&first);
    settings.addListener(&second);

    // Another order and other letter case are written but change nothing.
    settings.setMusicFolders({"/music/b", "/music/a"});
    EXPECT_EQ(storedString(MVMusicSettings::MusicFoldersValue), "/music/b;/music/a");
    EXPECT_EQ(first.foldersChanged, 0);

    settings.setMusicFolders({"/music/b", "/music/a", "/music/c"});
    EXPECT_EQ(first.foldersChanged, 1);
    EXPECT_EQ(second.foldersChanged, 1);

    // Same count, one folder swapped for another.
    settings.setMusicFolders({"/music/b", "/music/a", "/music/d"});
    EXPECT_EQ(first.foldersChanged, 2);

    settings.removeListener(&second);
    settings.setMusicFolders({});
    EXPECT_EQ(first.foldersChanged, 3);
    EXPECT_EQ(second.foldersChanged, 2);
    EXPECT_EQ(settings.musicFolders(), Strings{});
    settings.removeListener(&first);
}

TEST(MVMusicSettingsTest, ReplayGainIsWrittenAndToldOnlyWhenItsMeaningChanges) {
    MVMusicSettings settings;
    CountingListener listener;
    settings.addListener(&listener);

    settings.setUseReplayGain(false);
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, MVMusicSettings::KeyPath, "UseReplayGain"));
    EXPECT_EQ(listener.settingsChanged, 0);

    ASSERT_TRUE(settings.writeDword(MVMusicSettings::UseReplayGainValue, 2));
    settings.setUseReplayGain(false);
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, MVMusicSettings::KeyPath, "UseReplayGain"), 2u);
    EXPECT_EQ(listener.settingsChanged, 0);

    settings.setUseReplayGain(true);
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, MVMusicSettings::KeyPath, "UseReplayGain"), 1u);
    EXPECT_EQ(listener.settingsChanged, 1);
    EXPECT_EQ(listener.foldersChanged, 0);
    settings.removeListener(&listener);
}

TEST(MVMusicSettingsTest, SelectedPlaylistsKeepEmptyPiecesAndAnyLength) {
    MVMusicSettings settings;
    EXPECT_EQ(settings.selectedPlaylists(), Strings{""});

    settings.setSelectedPlaylists({"a", "", "b"});
    EXPECT_EQ(storedString(MVMusicSettings::SelectedPlaylistsValue), "a;;b");
    EXPECT_EQ(settings.selectedPlaylists(), (Strings{"a", "", "b"}));

    // Far beyond the 519 characters a fixed read buffer would hold.
    Strings many;
    for (int i = 0; i < 100; ++i)
        many.push_back("playlist-identifier-" + std::to_string(i));
    settings.setSelectedPlaylists(many);
    EXPECT_EQ(settings.selectedPlaylists(), many);
}

TEST(MVMusicSettingsTest, ValuesOfAnotherTypeReadAsMissing) {
    MVMusicSettings settings;
    ASSERT_TRUE(settings.writeString(MVMusicSettings::RequestTimeoutForTLSValue, "60"));
    uint32_t timeout = MVMusicSettings::DefaultRequestTimeoutForTLS;
    EXPECT_FALSE(settings.readDword(MVMusicSettings::RequestTimeoutForTLSValue, timeout));
    EXPECT_EQ(timeout, 40u);

    ASSERT_TRUE(settings.writeDword(MVMusicSettings::MusicFoldersValue, 1));
    EXPECT_EQ(settings.musicFolders(), Strings{platform::KnownFolders::music()});
}

TEST(MVMusicSettingsTest, ShownMarksAreReadWhenTheStoreIsMade) {
    {
        MVMusicSettings settings;
        EXPECT_FALSE(settings.playlistsHintShown);
        EXPECT_FALSE(settings.onboardingFlowShown);
        EXPECT_TRUE(settings.useTls);
        settings.writeDword(MVMusicSettings::IsPlaylistsHintShownValue, 1);
        settings.writeDword(MVMusicSettings::IsOnboardingFlowShownValue, 0);
    }
    MVMusicSettings settings;
    EXPECT_TRUE(settings.playlistsHintShown);
    EXPECT_FALSE(settings.onboardingFlowShown);
}

}  // namespace
