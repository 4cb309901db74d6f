/*
 * Checks the music settings stored under a key of the current user's hive: how missing, empty and
 * wrongly typed values read, and when listeners are told of a change. Some checks go past the
 * settings object and read the registry itself, to tell what was written from what was announced.
 * Making a new MVMusicSettings stands for a program start, because the marks for shown screens are
 * read at that point. The last test uses this to play three runs over one hive, the middle one
 * with the hive damaged.
 */
#include "settings/MVMusicSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "settings/Settings.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Hive;
using platform::Registry;
using Strings = std::vector<std::string>;

// Counts the two kinds of notice apart, so that a test can also show that the wrong kind was not
// sent.
struct CountingListener : MVMusicSettingsListener {
    int foldersChanged = 0;
    int settingsChanged = 0;
    void musicFoldersChanged(MVMusicSettings*) override { ++foldersChanged; }
    void settingChanged(MVMusicSettings*) override { ++settingsChanged; }
};

// Reads the stored text itself, before it is split into pieces; a missing value gives an empty
// optional.
std::optional<std::string> storedString(const char* name) {
    return Registry::readString(Hive::CurrentUser, MVMusicSettings::KeyPath, name);
}

// An empty string is a stored choice of no folders, while a missing value means the default music
// folder. An empty piece between two separators is kept as a folder with an empty name.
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
    // Written before the listeners are added, so the counts start from this set.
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
    // Removed before the last change, it stays at the two notices it had heard.
    EXPECT_EQ(second.foldersChanged, 2);
    // The empty list is stored as an empty string, not deleted, so the default folder does not
    // come back.
    EXPECT_EQ(settings.musicFolders(), Strings{});
    // The listeners are declared after settings and are destroyed before it; taking them off first
    // leaves it no pointer to a destroyed object.
    settings.removeListener(&first);
}

TEST(MVMusicSettingsTest, ReplayGainIsWrittenAndToldOnlyWhenItsMeaningChanges) {
    MVMusicSettings settings;
    CountingListener listener;
    settings.addListener(&listener);

    // A missing value already means off, so turning it off writes nothing and the value stays
    // missing.
    settings.setUseReplayGain(false);
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, MVMusicSettings::KeyPath, "UseReplayGain"));
    EXPECT_EQ(listener.settingsChanged, 0);

    // Only the value 1 means on. A stored 2 counts as off, so setting false leaves the 2
    // untouched, and setting true replaces it with 1 and sends one notice.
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
    // Unlike the folders, a missing selection reads as one empty string and not as an empty list.
    EXPECT_EQ(settings.selectedPlaylists(), Strings{""});

    settings.setSelectedPlaylists({"a", "", "b"});
    EXPECT_EQ(storedString(MVMusicSettings::SelectedPlaylistsValue), "a;;b");
    EXPECT_EQ(settings.selectedPlaylists(), (Strings{"a", "", "b"}));

    // Far beyond the 519 characters a fixed read buffer would hold.
    Strings many;
    // The prefix has 20 characters, so ten names have 21 and ninety have 22; with 99 separators
    // the stored text comes to 2289 characters.
    for (int i = 0; i < 100; ++i)
        many.push_back("playlist-identifier-" + std::to_string(i));
    settings.setSelectedPlaylists(many);
    EXPECT_EQ(settings.selectedPlaylists(), many);
}

TEST(MVMusicSettingsTest, ValuesOfAnotherTypeReadAsMissing) {
    MVMusicSettings settings;
    ASSERT_TRUE(settings.writeString(MVMusicSettings::RequestTimeoutForTLSValue, "60"));
    uint32_t timeout = MVMusicSettings::DefaultRequestTimeoutForTLS;
    // The text "60" is not converted to a number. A failed read leaves the variable alone, so the
    // caller's default of 40 survives.
    EXPECT_FALSE(settings.readDword(MVMusicSettings::RequestTimeoutForTLSValue, timeout));
    EXPECT_EQ(timeout, 40u);

    ASSERT_TRUE(settings.writeDword(MVMusicSettings::MusicFoldersValue, 1));
    EXPECT_EQ(settings.musicFolders(), Strings{platform::KnownFolders::music()});
}

TEST(MVMusicSettingsTest, ShownMarksAreReadWhenTheStoreIsMade) {
    {
        // The block ends this object, so the marks below are read by a new one from what was
        // stored.
        MVMusicSettings settings;
        EXPECT_FALSE(settings.playlistsHintShown);
        EXPECT_FALSE(settings.onboardingFlowShown);
        EXPECT_TRUE(settings.useTls);
        settings.writeDword(MVMusicSettings::IsPlaylistsHintShownValue, 1);
        settings.writeDword(MVMusicSettings::IsOnboardingFlowShownValue, 0);
    }
    MVMusicSettings settings;
    EXPECT_TRUE(settings.playlistsHintShown);
    // A stored 0 reads the same as a missing value.
    EXPECT_FALSE(settings.onboardingFlowShown);
}

// A run of the program that meets a hive it cannot read, or can read only in
// part, must not cost the settings: at the next start the first-run marks,
// the selection and the language are what they were, so that neither the
// first-run screens nor an untouched selection come back.
TEST(MVMusicSettingsTest, AStartOverAHiveItCannotReadWholeKeepsTheFirstRunState) {
    struct Case {
        const char* name;
        // Changes the hive file between two runs, while no settings object of the test is alive.
        std::function<void(const std::string& hive)> damage;
        // What the user does between the runs.
        std::function<void(const std::string& hive)> repair;
        // Whether the damaged run itself still knows the marks.
        bool knownDuringTheRun;
        // Marks a case that depends on file permissions, which do not hold back a process running
        // as root.
        bool needsPermissions;
    } cases[] = {
        {"unreadable to the user, as after a run through sudo",
         [](const std::string& hive) { std::filesystem::permissions(hive, std::filesystem::perms::none); },
         [](const std::string& hive) {
             std::filesystem::permissions(hive, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         },
         false, true},
        {"holding a NUL byte before the music key",
         [](const std::string& hive) {
             std::string bytes = testsupport::readFile(hive);
             // The file itself doubles the backslashes in a key name and the C++ literal doubles
             // them once more, hence four for each separator.
             const std::size_t music = bytes.find("[Software\\\\Movaro\\\\Lumbra\\\\Music]");
             ASSERT_NE(music, std::string::npos);
             // The form with a count is needed: a literal "\0" passed as a C string would insert
             // nothing.
             bytes.insert(music, 1, '\0');
             testsupport::writeFile(hive, bytes);
         },
         [](const std::string&) {}, true, false},
    };
    // An empty call that finds out whether the body can be run with ordinary rights at all.
    const bool permissionsBind = testsupport::asOrdinaryUser([] {});
    int index = 0;
    for (const Case& c : cases) {
        if (c.needsPermissions && !permissionsBind) {
            std::cout << "skipped \"" << c.name << "\": run as root, and the right to pass over file permissions "
                      << "cannot be dropped\n";
            continue;
        }
        testsupport::ScopedEnvironment environment;
        // Each case gets a root folder of its own, so the hive damaged in one is not met by the
        // next.
        environment.set("MOVARO_ROOT", testsupport::rootPath("case" + std::to_string(index++)));
        {
            Settings settings;
            // The first run stores the four values that the last run compares: the language, two
            // marks and the selection.
            ASSERT_TRUE(settings.writeRegistryDWORD(Settings::LanguageValue, 1031));
            MVMusicSettings music;
            ASSERT_TRUE(music.writeDword(MVMusicSettings::IsOnboardingFlowShownValue, 1));
            ASSERT_TRUE(music.writeDword(MVMusicSettings::IsPlaylistsHintShownValue, 1));
            ASSERT_TRUE(music.writeString(MVMusicSettings::SelectedPlaylistsValue, "pl-1;pl-2"));
        }
        const std::string hive = Registry::hivePath(Hive::CurrentUser);
        c.damage(hive);

        testsupport::asOrdinaryUser([&] {
            // The start: the upgrade check writes its time, the music
            // settings read the marks, and a first-run flow that was shown
            // writes its mark at its end.
            Settings settings;
            // This write is the critical moment: a run that could not read the hive now saves to
            // it, and must not replace the stored settings with the little it knows.
            if (settings.getUpgradeLastCheckTime() == 0)
                settings.setUpgradeLastCheckTime(1700000000);
            MVMusicSettings music;
            EXPECT_EQ(music.onboardingFlowShown, c.knownDuringTheRun) << c.name;
            if (!music.onboardingFlowShown)
                music.writeDword(MVMusicSettings::IsOnboardingFlowShownValue, 1);
        });
        // Gives back the access rights in the first case. The second has nothing to undo, so the
        // next start must cope with the file as the damaged run left it.
        c.repair(hive);

        Settings settings;
        MVMusicSettings music;
        EXPECT_TRUE(music.onboardingFlowShown) << c.name;
        // The damaged run may have written the onboarding mark itself, so that mark alone proves
        // little. The playlists mark and the selection were written in the first run only, so they
        // show that the old contents survived.
        EXPECT_TRUE(music.playlistsHintShown) << c.name;
        std::string selection;
        EXPECT_TRUE(music.readString(MVMusicSettings::SelectedPlaylistsValue, selection)) << c.name;
        EXPECT_EQ(selection, "pl-1;pl-2") << c.name;
        EXPECT_EQ(settings.getLanguage(), 1031) << c.name;
    }
}

}  // namespace
