#include "LogCapture.h"

#include "music/context/MVPlaylistsSelection.h"
#include "music/context/SelectedPlaylistsCoding.h"
#include "platform/Registry.h"
#include "platform/RegistryCache.h"
#include "settings/MVMusicSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Change = std::tuple<std::string, int, int, int>;

class RecordingSelectionListener : public MVPlaylistsSelectionListener {
public:
    void selectionChanged(MVPlaylistsSelection*, const std::string& identity, MVPlaylistSelectionSource source,
                          MVPlaylistSelectionState previousState, MVPlaylistSelectionState newState) override {
        changes.emplace_back(identity, source, previousState, newState);
    }
    std::vector<Change> changes;
};

std::string storedValue() {
    MVMusicSettings settings;
    std::string value;
    settings.readString(MVMusicSettings::SelectedPlaylistsValue, value);
    return value;
}

// The stored value written by hand: "+" before an identity stands for the
// untick mark, and the value begins with the lone mark.
std::string stored(const std::string& pieces) {
    std::string value(1, SelectedPlaylistsCoding::Untick);
    if (!pieces.empty())
        value += ";" + pieces;
    for (size_t at = value.find('+'); at != std::string::npos; at = value.find('+', at))
        value[at] = SelectedPlaylistsCoding::Untick;
    return value;
}

ino_t settingsFile() {
    struct stat info {};
    EXPECT_EQ(0, ::stat(platform::Registry::hivePath(platform::Hive::CurrentUser).c_str(), &info));
    return info.st_ino;
}

void store(const std::string& value) {
    MVMusicSettings settings;
    ASSERT_TRUE(settings.writeString(MVMusicSettings::SelectedPlaylistsValue, value));
}

// Each change stores both sets in the one value a start reads.
TEST(MVPlaylistsSelectionTest, ChangesMoveBetweenTheStatesAndStoreBothSetsInOneValue) {
    enum Op { Select, Deselect, Reset };
    struct Step {
        Op op;
        std::string identity;
        bool changed;
        MVPlaylistSelectionState after;
        std::string stored;
    };
    const Step steps[] = {
        {Select, "m:a", true, MVPlaylistSelectionStateSelected, stored("m:a")},
        {Select, "m:a", false, MVPlaylistSelectionStateSelected, stored("m:a")},
        {Select, "m:b", true, MVPlaylistSelectionStateSelected, stored("m:a;m:b")},
        {Deselect, "m:a", true, MVPlaylistSelectionStateDeselected, stored("m:b;+m:a")},
        {Deselect, "m:a", false, MVPlaylistSelectionStateDeselected, stored("m:b;+m:a")},
        {Select, "m:a", true, MVPlaylistSelectionStateSelected, stored("m:a;m:b")},
        {Reset, "m:a", true, MVPlaylistSelectionStateNone, stored("m:b")},
        {Reset, "m:a", false, MVPlaylistSelectionStateNone, stored("m:b")},
        {Select, "", false, MVPlaylistSelectionStateNone, stored("m:b")},
        {Deselect, "", false, MVPlaylistSelectionStateNone, stored("m:b")},
    };
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    RecordingSelectionListener listener;
    selection.addListener(&listener);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.identity + " step " + std::to_string(&step - steps));
        const size_t before = listener.changes.size();
        const MVPlaylistSelectionState previous = selection.state(step.identity);
        bool changed = false;
        switch (step.op) {
        case Select:
            changed = selection.select(step.identity, MVPlaylistSelectionSourceUser);
            break;
        case Deselect:
            changed = selection.deselect(step.identity, MVPlaylistSelectionSourceUser);
            break;
        case Reset:
            changed = selection.reset(step.identity, MVPlaylistSelectionSourceUser);
            break;
        }
        EXPECT_EQ(step.changed, changed);
        EXPECT_EQ(step.after, selection.state(step.identity));
        EXPECT_EQ(step.after == MVPlaylistSelectionStateSelected, selection.isSelected(step.identity));
        EXPECT_EQ(step.after == MVPlaylistSelectionStateDeselected, selection.isDeselected(step.identity));
        EXPECT_EQ(step.stored, storedValue());
        if (step.changed) {
            ASSERT_EQ(before + 1, listener.changes.size());
            EXPECT_EQ(Change(step.identity, MVPlaylistSelectionSourceUser, previous, step.after),
                      listener.changes.back());
        } else {
            EXPECT_EQ(before, listener.changes.size());
        }
    }
    selection.removeListener(&listener);
}

TEST(MVPlaylistsSelectionTest, LogsEachChangeWithItsSource) {
    contexttest::LogCapture log;
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    selection.select("m:a", MVPlaylistSelectionSourceUser);
    selection.deselect("m:a", MVPlaylistSelectionSourceAuto);
    selection.reset("m:a", static_cast<MVPlaylistSelectionSource>(7));
    EXPECT_TRUE(log.has("[MVPlaylistsSelection] Restoration started"));
    EXPECT_TRUE(log.has("[MVPlaylistsSelection Restoration finished"));
    EXPECT_TRUE(log.has("[MVPlaylistsSelection] Playlist selected (User): m:a"));
    EXPECT_TRUE(log.has("[MVPlaylistsSelection] Playlist deselected (Auto): m:a"));
    EXPECT_TRUE(log.has("[MVPlaylistsSelection] Playlist reset (Unknown): m:a"));
    EXPECT_EQ(3u, log.count("[MVPlaylistsSelection] Saving state"));
}

// What is stored is read as it is: the restore writes nothing back, and a
// change then stores the whole choice.
TEST(MVPlaylistsSelectionTest, RestoresTheStoredIdentitiesSkippingEmptyPiecesWithoutWriting) {
    store("m:one;;m:two;");
    const ino_t before = settingsFile();
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    EXPECT_EQ((std::set<std::string>{"m:one", "m:two"}), selection.selectedPlaylists());
    EXPECT_TRUE(selection.deselectedPlaylists().empty());
    EXPECT_EQ(before, settingsFile());
    EXPECT_EQ("m:one;;m:two;", storedValue());
    selection.deselect("m:one", MVPlaylistSelectionSourceUser);
    EXPECT_EQ(stored("m:two;+m:one"), storedValue());
}

// Settings an earlier version wrote: the selected set alone in
// "SelectedPlaylists", the deselected one in "DeselectedPlaylists". A cut
// between its two writes of a tick of an unticked playlist named it both
// ways: it is taken for ticked, and deletes nothing. The first change stores
// both sets in the one value and lets the older one go.
TEST(MVPlaylistsSelectionTest, ReadsTheEarlierTwoValuesAndTakesOneNamedBothWaysForTicked) {
    store("m:ticked;m:both");
    {
        MVMusicSettings settings;
        ASSERT_TRUE(settings.writeString(MVMusicSettings::DeselectedPlaylistsValue,
                                         "m:both;m:unticked;" + SelectedPlaylistsCoding::encode("m:a;b")));
    }
    const ino_t before = settingsFile();
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    EXPECT_EQ((std::set<std::string>{"m:both", "m:ticked"}), selection.selectedPlaylists());
    EXPECT_EQ((std::set<std::string>{"m:a;b", "m:unticked"}), selection.deselectedPlaylists());
    EXPECT_EQ(before, settingsFile());
    selection.reset("m:ticked", MVPlaylistSelectionSourceUser);
    std::string older;
    EXPECT_FALSE(settings.readString(MVMusicSettings::DeselectedPlaylistsValue, older));

    MVPlaylistsSelection restarted(&settings);
    EXPECT_EQ(std::set<std::string>{"m:both"}, restarted.selectedPlaylists());
    EXPECT_EQ((std::set<std::string>{"m:a;b", "m:unticked"}), restarted.deselectedPlaylists());
}

// The earlier version's unticks are stored nowhere else until the one value
// holds them: a write of it the settings refuse (here a hive at its bound)
// leaves the older value, and a restart still has them. The first write
// that goes through lets it go.
TEST(MVPlaylistsSelectionTest, TheEarlierUnticksStayUntilTheOneValueIsWritten) {
    store("m:ticked");
    MVMusicSettings settings;
    ASSERT_TRUE(settings.writeString(MVMusicSettings::DeselectedPlaylistsValue, "m:unticked"));
    const std::string hive = platform::Registry::hivePath(platform::Hive::CurrentUser);
    const size_t size = std::filesystem::file_size(hive);
    // Filled to within a little of the bound: a long identity no longer fits.
    ASSERT_TRUE(settings.writeString("Filler", std::string(platform::RegistryReading::MaxFileSize - size - 1000, 'f')));
    ASSERT_GT(std::filesystem::file_size(hive) + 1000, platform::RegistryReading::MaxFileSize);
    const std::string longIdentity = "m:" + std::string(2000, 'l');
    {
        MVPlaylistsSelection selection(&settings);
        EXPECT_TRUE(selection.deselect(longIdentity, MVPlaylistSelectionSourceUser));
        EXPECT_EQ((std::set<std::string>{longIdentity, "m:unticked"}), selection.deselectedPlaylists());
    }
    std::string older;
    EXPECT_TRUE(settings.readString(MVMusicSettings::DeselectedPlaylistsValue, older));
    EXPECT_EQ("m:unticked", older);

    MVPlaylistsSelection restarted(&settings);
    EXPECT_EQ(std::set<std::string>{"m:ticked"}, restarted.selectedPlaylists());
    EXPECT_EQ(std::set<std::string>{"m:unticked"}, restarted.deselectedPlaylists());
    ASSERT_TRUE(platform::Registry::deleteValue(platform::Hive::CurrentUser, MVMusicSettings::KeyPath, "Filler"));
    EXPECT_TRUE(restarted.deselect(longIdentity, MVPlaylistSelectionSourceUser));
    EXPECT_FALSE(settings.readString(MVMusicSettings::DeselectedPlaylistsValue, older));
    EXPECT_EQ((std::set<std::string>{longIdentity, "m:unticked"}), MVPlaylistsSelection(&settings).deselectedPlaylists());
}

// An untick of another computer's copy stores the folder of that copy in
// the same write, whatever marks its path holds, and keeps it across a
// restart until the untick goes. An untick the form before stored, with no
// copy noted, reads as it did.
TEST(MVPlaylistsSelectionTest, AnUntickKeepsTheCopyItWasForUntilItGoes) {
    const std::string copy = "/personal/a;b%c" + std::string(1, SelectedPlaylistsCoding::Copy) + "d";
    store(stored("m:ticked;+m:older"));
    {
        MVMusicSettings settings;
        MVPlaylistsSelection selection(&settings);
        EXPECT_EQ(std::set<std::string>{"m:older"}, selection.deselectedPlaylists());
        EXPECT_TRUE(selection.untickedCopies().empty());
        const ino_t before = settingsFile();
        EXPECT_TRUE(selection.deselect("o:theirs;x", MVPlaylistSelectionSourceUser, copy));
        EXPECT_NE(before, settingsFile());
        EXPECT_TRUE(selection.deselect("o:gone", MVPlaylistSelectionSourceUser, "/personal/gone"));
        EXPECT_TRUE(selection.reset("o:gone", MVPlaylistSelectionSourceAuto));
        // A second untick keeps the copy of the first.
        EXPECT_FALSE(selection.deselect("o:theirs;x", MVPlaylistSelectionSourceAuto, "/personal/other"));
    }
    const std::string marked = std::string(1, SelectedPlaylistsCoding::Copy);
    EXPECT_EQ(stored("m:ticked;+m:older;+" + marked + "/personal/a%3Bb%25c%03d" + marked +
                     SelectedPlaylistsCoding::encode("o:theirs;x")),
              storedValue());
    MVMusicSettings settings;
    MVPlaylistsSelection restarted(&settings);
    EXPECT_EQ((std::set<std::string>{"m:older", "o:theirs;x"}), restarted.deselectedPlaylists());
    EXPECT_EQ((std::map<std::string, std::string>{{"o:theirs;x", copy}}), restarted.untickedCopies());
    EXPECT_TRUE(restarted.select("o:theirs;x", MVPlaylistSelectionSourceUser));
    EXPECT_TRUE(restarted.untickedCopies().empty());
    EXPECT_EQ(stored("m:ticked;" + SelectedPlaylistsCoding::encode("o:theirs;x") + ";+m:older"), storedValue());
}

// Whatever the value holds, no identity comes back both ways.
TEST(MVPlaylistsSelectionTest, AStoredValueNamingAnIdentityBothWaysRestoresItTicked) {
    store(stored("+m:x;m:x;+m:y"));
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    EXPECT_EQ(std::set<std::string>{"m:x"}, selection.selectedPlaylists());
    EXPECT_EQ(std::set<std::string>{"m:y"}, selection.deselectedPlaylists());
}

// An untick holds until a sync took the playlist off the watch, across a
// restart too: a playlist the watch still holds must not come back chosen.
TEST(MVPlaylistsSelectionTest, BothChoicesSurviveARestartUntilReset) {
    {
        MVMusicSettings settings;
        MVPlaylistsSelection selection(&settings);
        selection.select("m:kept", MVPlaylistSelectionSourceUser);
        selection.select("m:gone", MVPlaylistSelectionSourceUser);
        selection.deselect("m:gone", MVPlaylistSelectionSourceUser);
        selection.deselect("m:a;b", MVPlaylistSelectionSourceUser);
        selection.deselect("m:removed", MVPlaylistSelectionSourceUser);
        selection.reset("m:removed", MVPlaylistSelectionSourceAuto);
    }
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    EXPECT_EQ(std::set<std::string>{"m:kept"}, selection.selectedPlaylists());
    EXPECT_EQ((std::set<std::string>{"m:a;b", "m:gone"}), selection.deselectedPlaylists());
}

// Identities carry a full file path, so a few selected playlist files make a
// long value; and a path may hold the separator itself.
TEST(MVPlaylistsSelectionTest, LongIdentitiesAndSeparatorsInPathsSurviveARestart) {
    const std::string machine = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0::";
    const std::vector<std::string> identities = {
        machine + "/home/u/Music/" + std::string(2100, 'x') + ".m3u",
        machine + "/home/u/Music/rock;roll 100%3B.m3u",
        machine + "/home/u/Music/plain.m3u",
        machine + "/home/u/Music/%25 literal.m3u",
    };
    {
        MVMusicSettings settings;
        MVPlaylistsSelection selection(&settings);
        for (const std::string& identity : identities)
            EXPECT_TRUE(selection.select(identity, MVPlaylistSelectionSourceUser));
    }
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    EXPECT_EQ(std::set<std::string>(identities.begin(), identities.end()), selection.selectedPlaylists());
}

TEST(MVPlaylistsSelectionTest, IdentitiesWithoutSeparatorAreStoredAsTheyAre) {
    struct Case {
        std::string identity;
        std::string piece;
    };
    const Case cases[] = {
        {"m::/a/b.m3u", "m::/a/b.m3u"},
        {"m::/a/100% b.m3u", "m::/a/100% b.m3u"},
        {"m::/a;b.m3u", std::string(1, SelectedPlaylistsCoding::Marker) + "m::/a%3Bb.m3u"},
        {"m::/%3B;.m3u", std::string(1, SelectedPlaylistsCoding::Marker) + "m::/%253B%3B.m3u"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.piece, SelectedPlaylistsCoding::encode(c.identity));
        EXPECT_EQ(c.identity, SelectedPlaylistsCoding::decode(c.piece));
    }
}

// After a failed sync: the ticks go, an untick stays until its playlist is
// gone from the watch.
TEST(MVPlaylistsSelectionTest, ResetAllClearsTheTicksAsAutoAndKeepsTheUnticks) {
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    selection.select("m:b", MVPlaylistSelectionSourceUser);
    selection.select("m:a", MVPlaylistSelectionSourceUser);
    selection.deselect("m:c", MVPlaylistSelectionSourceUser);
    RecordingSelectionListener listener;
    selection.addListener(&listener);
    selection.resetAll();
    selection.removeListener(&listener);
    const std::vector<Change> expected = {
        {"m:a", MVPlaylistSelectionSourceAuto, MVPlaylistSelectionStateSelected, MVPlaylistSelectionStateNone},
        {"m:b", MVPlaylistSelectionSourceAuto, MVPlaylistSelectionStateSelected, MVPlaylistSelectionStateNone},
    };
    EXPECT_EQ(expected, listener.changes);
    EXPECT_EQ(stored("+m:c"), storedValue());
}

// The screens, the loader's worker and the device's run loop change the
// selection at once.
TEST(MVPlaylistsSelectionTest, ChangesFromSeveralThreadsKeepTheSetsApart) {
    contexttest::LogCapture log;
    MVMusicSettings settings;
    MVPlaylistsSelection selection(&settings);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&selection, t] {
            for (int i = 0; i < 100; ++i) {
                const std::string identity = "m:" + std::to_string(i % 10);
                if ((i + t) % 3 == 0)
                    selection.select(identity, MVPlaylistSelectionSourceAuto);
                else if ((i + t) % 3 == 1)
                    selection.deselect(identity, MVPlaylistSelectionSourceUser);
                else
                    selection.reset(identity, MVPlaylistSelectionSourceUser);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& identity : selection.selectedPlaylists())
        EXPECT_EQ(0u, selection.deselectedPlaylists().count(identity));
}

}  // namespace
