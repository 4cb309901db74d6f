// The settings the choice is stored in, as the check draws them: the form an
// earlier version wrote, and a settings file at its bound that refuses a
// click's write.
#include "tests/music/context/ChoiceCheck.h"

#include "music/context/MVPlaylistSyncStatus.h"
#include "music/context/SelectedPlaylistsCoding.h"
#include "platform/Registry.h"
#include "platform/RegistryCache.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace choicecheck {

namespace {

const char* const kFiller = "Filler";

std::string joinedPieces(const std::set<std::string>& identities) {
    std::string value;
    for (const std::string& identity : identities)
        value += (value.empty() ? "" : ";") + SelectedPlaylistsCoding::encode(identity);
    return value;
}

// Fills the settings file to within a few bytes of its bound: a write that
// makes a value longer by more is refused.
bool fillTheSettings() {
    const std::string hive = platform::Registry::hivePath(platform::Hive::CurrentUser);
    MVMusicSettings& settings = MVMusicSettings::instance();
    const auto room = [&hive] {
        return int64_t(platform::RegistryReading::MaxFileSize) - int64_t(std::filesystem::file_size(hive));
    };
    // The file's own text around the value is not known here: a first fill
    // shows it.
    const size_t first = size_t(room() - 1000);
    if (!settings.writeString(kFiller, std::string(first, 'f')))
        return false;
    return settings.writeString(kFiller, std::string(first + size_t(room()) - 16, 'f'));
}

}  // namespace

void ChoiceCheck::storeInTheEarlierForm(std::mt19937_64& draw, const std::set<std::string>& onTheWatch) {
    if (onTheWatch.empty())
        return;
    const std::string name = *std::next(onTheWatch.begin(), long(draw() % onTheWatch.size()));
    if (rowStatus(identityOf(name)) != MVPlaylistSyncStatusSynced || !clickRow(name))
        return;
    const auto selection = context_->playlistsSelection();
    const std::set<std::string> ticked = selection->selectedPlaylists();
    const std::set<std::string> unticked = selection->deselectedPlaylists();
    trace_.push_back("the settings hold the choice as an earlier version stored it; restart");
    traits_.insert("settings of an earlier version");
    ASSERT_NO_FATAL_FAILURE(exitAndStartWith([&] {
        MVMusicSettings& settings = MVMusicSettings::instance();
        ASSERT_TRUE(settings.writeString(MVMusicSettings::SelectedPlaylistsValue, joinedPieces(ticked)));
        ASSERT_TRUE(settings.writeString(MVMusicSettings::DeselectedPlaylistsValue, joinedPieces(unticked)));
    }));
    checkRestart("restart with the settings of an earlier version");
}

void ChoiceCheck::exitDuringTheRestore(const std::string& when) {
    if (startWrites() == 0)
        return;
    const HeldChoice restored = restoredChoice();
    trace_.push_back("exit after one of the start's " + std::to_string(startWrites()) + " settings writes");
    traits_.insert("exit during the start");
    refuseTheFolder();
    ASSERT_NO_FATAL_FAILURE(exitDuringTheStart(cuts_()));
    if (!(restoredChoice() == restored))
        note(when, {{"choice lost at an exit during the start",
                     std::to_string(restoredChoice().ticked.size()) + " ticks and " +
                         std::to_string(restoredChoice().unticked.size()) + " unticks restored, stored " +
                         std::to_string(restored.ticked.size()) + " and " + std::to_string(restored.unticked.size())}});
}

void ChoiceCheck::clickIntoFullSettings(std::mt19937_64& draw) {
    // A click whose choice is longer than the one stored: a tick or an
    // untick, not one taken back.
    std::vector<std::string> longer;
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        const int status = rowStatus(identityOf(playlist.name));
        if (status == MVPlaylistSyncStatusNotOnWatch || status == MVPlaylistSyncStatusSynced)
            longer.push_back(playlist.name);
    }
    if (longer.empty())
        return;
    const std::string name = longer[draw() % longer.size()];
    ASSERT_TRUE(fillTheSettings());
    const std::string before = storedChoice();
    const ChoiceModel beforeClick = model_;
    trace_.push_back("the settings file is full");
    traits_.insert("settings refuse a click");
    settingsFull_ = true;
    const bool clicked = clickRow(name);
    settingsFull_ = false;
    // A click the settings refused lives only in the program, which ends
    // before it sends it.
    if (clicked && storedChoice() == before)
        model_ = beforeClick;
    trace_.push_back("exit; the user makes room");
    refuseTheFolder();
    ASSERT_NO_FATAL_FAILURE(exitAndStartWith([] {
        platform::Registry::deleteValue(platform::Hive::CurrentUser, MVMusicSettings::KeyPath, kFiller);
    }));
    checkRestart("restart after a click the settings refused");
}

}  // namespace choicecheck
