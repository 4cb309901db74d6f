/*
 * Supplies scripted playlist rows for the screens and builders for the models behind them. A
 * snapshot answers each successful lookup with a new item made from the matching row, and an
 * item's toggle action reports its clicks through shared counters that the test reads. The free
 * functions build a local playlist, join it with a watch playlist and perhaps a running upload
 * into one view, and pull the event names out of the messages the sync service received.
 */
#pragma once

#include "messages/AnalyticsMessage.pb.h"
#include "messages/ClientMessage.pb.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/ModelBuilders.h"

#include <boost/algorithm/string/predicate.hpp>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace screentest {

// An item whose answers the test sets; its check button counts its clicks.
class FakeItem : public MVShownPlaylistItem {
public:
    explicit FakeItem(std::shared_ptr<MVUniversalPlaylist> playlist, int status = 1, int noteCode = 0)
        : playlist_(std::move(playlist)), status(status), noteCode(noteCode) {}

    std::shared_ptr<MVUniversalPlaylist> playlist() const override { return playlist_; }
    // The code is kept as a plain number and cast at each call, so a test can change the public
    // field between two questions and the next answer follows.
    MVPlaylistSyncStatusCode syncStatus() const override { return static_cast<MVPlaylistSyncStatusCode>(status); }
    MVPlaylistNote note() const override { return static_cast<MVPlaylistNote>(noteCode); }
    std::string unreadFolderNote() const override { return unreadNote; }
    bool canSelect() const override { return selectable; }
    bool isSelected() const override { return selected; }
    std::function<void()> toggleAction(MVPlaylistSyncStatusCode shownStatus) const override {
        // As the selection's items: no action while deleting or with nothing
        // to sync.
        if (!hasAction || shownStatus == MVPlaylistSyncStatusNothingToSync || shownStatus == MVPlaylistSyncStatusDeleting)
            return {};
        // The action keeps bare pointers to the two counters, so it may run only while this item,
        // or a copy of both shared pointers, still holds them.
        int* counter = toggles.get();
        auto* seen = seenStatus.get();
        // The status is the one passed when the action was asked for, not the item's status at the
        // click. An action built for MVPlaylistSyncStatusUploading and run twice takes the count
        // from 0 to 2 and leaves that status in seenStatus.
        return [counter, seen, shownStatus] {
            ++*counter;
            *seen = shownStatus;
        };
    }

    std::shared_ptr<MVUniversalPlaylist> playlist_;
    int status;
    int noteCode;
    std::string unreadNote;
    bool selectable = true;
    bool selected = false;
    bool hasAction = true;
    std::shared_ptr<int> toggles = std::make_shared<int>(0);
    // Stays at -1 until an action has run. Copies of an item share both counters, since copying it
    // copies only the pointers.
    std::shared_ptr<int> seenStatus = std::make_shared<int>(-1);
};

// A snapshot of scripted playlists, each with its status and note.
class FakeSnapshot : public MVShownPlaylists {
public:
    struct Row {
        std::shared_ptr<MVUniversalPlaylist> playlist;
        int status;
        int note;
    };

    std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists() const override {
        std::vector<std::shared_ptr<MVUniversalPlaylist>> result;
        for (const Row& row : rows)
            result.push_back(row.playlist);
        return result;
    }
    std::shared_ptr<MVShownPlaylistItem> itemForIdentity(const std::string& identity) const override {
        for (const Row& row : rows) {
            // Upper and lower case count as the same, and of several matching rows the first wins.
            // An empty identity finds nothing, even if a row's own identity is empty. The new item
            // starts with its own counters at 0, so clicks on one lookup's item do not show on the
            // next one's.
            if (!identity.empty() && boost::algorithm::iequals(row.playlist->identity(), identity))
                return std::make_shared<FakeItem>(row.playlist, row.status, row.note);
        }
        return nullptr;
    }
    std::string currentOperationIdentity() const override { return operationIdentity; }

    std::vector<Row> rows;
    std::string operationIdentity;
};

// The names of the usage events the stand-in sync service received, in order.
inline std::vector<std::string> eventNames(const testpeers::FakeSyncService& service) {
    std::vector<std::string> names;
    for (const std::string& bytes : service.received(TavrinoMessages::Analytics)) {
        TavrinoMessages::AnalyticsMessage event;
        // Messages that do not parse or have no source are passed over, so the result may be
        // shorter than what was received. Repeated names stay, which lets a test count how often
        // an event came.
        if (event.ParseFromString(bytes) && event.has_source())
            names.push_back(event.name());
    }
    return names;
}

// A playlist view of local and watch playlists, with a running operation
// that transfers the track of the given key when one is named.
inline std::shared_ptr<MVUniversalPlaylist> view(const std::shared_ptr<const Music::LocalPlaylist>& local,
                                                 const std::shared_ptr<const Music::RemotePlaylist>& remote = nullptr,
                                                 const std::string& transferring = std::string(),
                                                 const std::set<std::string>& operationTracks = {}) {
    std::shared_ptr<MVUniversalPlaylistSyncOperation> operation;
    // Either argument is enough to make an operation, and it is always an upload. With
    // operationTracks {"a"} and no transferring key, the view gets an upload of that set whose
    // transferring key is empty; with neither, the operation stays null.
    if (!transferring.empty() || !operationTracks.empty())
        operation = MVUniversalPlaylistSyncOperation::create(MVUniversalPlaylistSyncOperation::Upload, operationTracks,
                                                             transferring);
    return MVUniversalPlaylist::create(true, Music::MergedPlaylist::create(local, remote), operation);
}

// A local playlist made in the program (source type 4).
inline std::shared_ptr<const Music::LocalPlaylist> ownPlaylist(
    std::initializer_list<std::pair<std::string, Music::LocalTrackPtr>> entries, const std::string& name = "Mix",
    const std::string& id = "pl-1") {
    Music::LocalPlaylist::Builder builder;
    // Snapshot lookups go by identity and stop at the first match, so a test that puts two of
    // these in one snapshot should give the second an id other than the default.
    builder.playlist()->description.identity = modeltest::identity(id);
    builder.playlist()->description.name = name;
    builder.playlist()->description.sourceType = 4;
    // Entries are added in the order of the list, each under the key it is paired with.
    for (const auto& entry : entries)
        builder.content()->addItem(entry.first, entry.second);
    return builder.build();
}

}  // namespace screentest
