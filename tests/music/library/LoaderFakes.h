/*
 * Replaces the files, readers and file metadata that a playlist loader works from, so that tests
 * choose what each path yields. The reader provider overrides the steps that would touch a file
 * and leaves caching to its base class, so its counts show how often the cache had to open one.
 * The metadata provider remembers the reader it was handed. The free functions build entries whose
 * titles start with Source, which tells them apart from a file's own titles.
 */
#pragma once

#include "tests/support/ModelBuilders.h"
#include "music/audio/LocalTrackMetadataProvider.h"
#include "music/audio/TrackReaderProvider.h"
#include "music/library/LocalPlaylistInfo.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace loadertest {

// Every path reads as a good file, except those marked unreadable; counts the
// readers it creates per path.
class CountingReaderProvider : public Music::TrackReaderProvider {
public:
    // Reads the set without the lock, so it must be filled before other threads start loading.
    bool canRead(const std::string& path) override { return unreadable.count(path) == 0; }

    std::shared_ptr<Music::TrackReader> createReader(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++created[path];
        // The content key is derived from the path: /music/a.mp3 gives K:/music/a.mp3.
        return std::make_shared<modeltest::FakeReader>(0, "K:" + path, 1000);
    }

    int createdCount(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = created.find(path);
        return found == created.end() ? 0 : found->second;
    }

    int totalCreated() {
        std::lock_guard<std::mutex> lock(mutex_);
        int total = 0;
        for (const auto& entry : created)
            total += entry.second;
        return total;
    }

    std::set<std::string> unreadable;

private:
    std::mutex mutex_;
    std::map<std::string, int> created;
};

// Knows the metadata of the paths it is given; onLoad runs before each answer.
class FakeMetadataProvider : public Music::LocalTrackMetadataProvider {
public:
    std::optional<Music::TrackMetadata> loadMetadata(const std::string& path, const Music::TrackReader* reader) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            givenReaders[path] = reader;
        }
        // Runs after the lock is released, so the callback may call givenReader without
        // deadlocking on the non-recursive mutex.
        if (onLoad)
            onLoad(path);
        auto found = known.find(path);
        if (found == known.end())
            return std::nullopt;
        return found->second;
    }

    // Good for comparing addresses only, as the pointer does not keep the reader alive. Null means
    // either that the path was not loaded or that it was loaded without a reader.
    const Music::TrackReader* givenReader(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = givenReaders.find(path);
        return found == givenReaders.end() ? nullptr : found->second;
    }

    std::map<std::string, Music::TrackMetadata> known;
    std::function<void(const std::string&)> onLoad;

private:
    std::mutex mutex_;
    // The reader each load was given, by path.
    std::map<std::string, const Music::TrackReader*> givenReaders;
};

// Leaves artist and album empty, so a test can see whether the entry's own texts survive.
inline Music::TrackMetadata fileMetadata(const std::string& title, int duration) {
    Music::TrackMetadata m;
    m.title = title;
    m.duration = duration;
    return m;
}

inline Music::LocalTrackInfo entry(const std::string& path, const std::string& sourceId = std::string()) {
    Music::LocalTrackInfo info;
    info.path = path;
    info.sourceId = sourceId;
    info.metadata = modeltest::metadata("Source " + path, 10);
    return info;
}

// The default identity has a location but an empty source id, which is enough to name a playlist.
inline Music::LocalPlaylistInfo playlistInfo(std::initializer_list<Music::LocalTrackInfo> tracks,
                                             const std::string& device = "machine",
                                             const std::string& location = "/music/list.m3u") {
    Music::LocalPlaylistInfo info;
    info.description.identity = Music::PlaylistIdentity(device, "", location);
    info.description.name = "List";
    info.tracks = tracks;
    return info;
}

}  // namespace loadertest
