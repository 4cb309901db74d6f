/*
 * Builds the inputs of one all-playlists load from small playlists and runs that load in place. A
 * test starts from inputs(), puts playlists in with addLocal and addWatch, sets further fields
 * itself and hands the result to run. The two sides meet by identity text, so a local and a watch
 * playlist made with the same id and machine become one playlist in the view.
 */
#pragma once

#include "tests/support/ModelBuilders.h"

#include "music/context/MVAllPlaylistsLoaderOperation.h"
#include "music/library/PlaylistSourceType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace contexttest {

// The machine identifier the loader inputs of these tests call this computer.
const char* const kThisMachine = "this-machine";

inline Music::PlaylistIdentity identityOf(const std::string& id, const std::string& machine = kThisMachine) {
    // The path follows from the id alone, "mix" giving "/music/mix.m3u", so only the machine tells
    // two computers' copies apart.
    return Music::PlaylistIdentity(machine, id, "/music/" + id + ".m3u");
}

inline std::string identityText(const std::string& id, const std::string& machine = kThisMachine) {
    return identityOf(id, machine).text;
}

// A ready local playlist of one sendable track.
inline std::shared_ptr<const Music::LocalPlaylist> local(const std::string& id, const std::string& name,
                                                         const std::string& track = "a") {
    return modeltest::localPlaylist({{track, modeltest::localTrack(track)}}, name, identityOf(id));
}

// One of the user's own playlists, made at the given time.
inline std::shared_ptr<const Music::LocalPlaylist> database(const std::string& id, const std::string& name,
                                                            int64_t creationTime) {
    // The table lists these ahead of other playlists, newest first: one made at 200 stands before
    // one made at 100.
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = identityOf(id);
    builder.playlist()->description.name = name;
    builder.playlist()->description.sourceType = Music::PlaylistSourceType::Database;
    builder.playlist()->description.creationTime = creationTime;
    builder.content()->addItem("a", modeltest::localTrack("a"));
    return builder.build();
}

// The watch's copy holding the given track, present on the watch.
inline std::shared_ptr<const Music::RemotePlaylist> watch(const std::string& id, const std::string& name,
                                                          const std::string& track = "a",
                                                          const std::string& machine = kThisMachine) {
    return modeltest::remotePlaylist({{track, modeltest::remoteTrack(track)}}, name, identityOf(id, machine));
}

// watchPlaylists stays null until the first addWatch, which stands for no reading of the watch at
// all.
inline MVAllPlaylistsLoaderOperation::Inputs inputs() {
    MVAllPlaylistsLoaderOperation::Inputs result;
    result.machineId = kThisMachine;
    // Without a completed scan, a watch playlist of this machine that has no local copy stays
    // unresolved.
    result.scanCompleted = true;
    return result;
}

inline void addLocal(MVAllPlaylistsLoaderOperation::Inputs& in,
                     const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
    // A second playlist of the same identity replaces the first; tests use this to swap in a new
    // local copy between loads.
    in.localPlaylists[playlist->description.identity.text] = playlist;
}

inline void addWatch(MVAllPlaylistsLoaderOperation::Inputs& in,
                     const std::shared_ptr<const Music::RemotePlaylist>& playlist) {
    // Copies of the inputs share the map through its pointer, so a new map is made for each
    // addition and the earlier one keeps its content.
    auto map = in.watchPlaylists ? std::make_shared<MVAllPlaylistsLoaderOperation::WatchPlaylistMap>(*in.watchPlaylists)
                                 : std::make_shared<MVAllPlaylistsLoaderOperation::WatchPlaylistMap>();
    (*map)[playlist->description.identity.text] = playlist;
    in.watchPlaylists = map;
}

// Runs one load on the calling thread.
inline std::shared_ptr<const MVAllPlaylistsInfo> run(const MVAllPlaylistsLoaderOperation::Inputs& in,
                                                     const std::shared_ptr<const MVAllPlaylistsInfo>& previous = nullptr) {
    // The merge is over when execute() returns, so the result can be read at once. A previous view
    // lends its row order and the objects of unchanged playlists.
    const auto operation = MVAllPlaylistsLoaderOperation::create(in, previous);
    operation->execute();
    return operation->result();
}

// Order and repeats are kept, so two rows named "abc" give "abc" twice.
inline std::vector<std::string> names(const MVAllPlaylistsInfo::Playlists& playlists) {
    std::vector<std::string> result;
    for (const auto& playlist : playlists)
        result.push_back(playlist->name());
    return result;
}

}  // namespace contexttest
