#include "music/audio/MVTrackReaderProvider.h"

#include "music/audio/MVTrackReader.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/MVScopedRecursiveLock.h"

#include <filesystem>
#include <system_error>

bool MVTrackReaderProvider::TrackReaderSettings::useReplayGain() {
    MVScopedRecursiveLock lock(mutex_);
    return useReplayGain_;
}

void MVTrackReaderProvider::TrackReaderSettings::setUseReplayGain(bool use) {
    MVScopedRecursiveLock lock(mutex_);
    useReplayGain_ = use;
}

std::shared_ptr<MVTrackReaderProvider> MVTrackReaderProvider::create() {
    return std::shared_ptr<MVTrackReaderProvider>(new MVTrackReaderProvider());
}

MVTrackReaderProvider::MVTrackReaderProvider() : settings_(std::make_shared<TrackReaderSettings>()) {}

bool MVTrackReaderProvider::canRead(const std::string& path) {
    // urlFromPath answers with a file URL or nothing.
    return !MVMusicUtils::urlFromPath(path).empty();
}

std::shared_ptr<Music::TrackReader> MVTrackReaderProvider::createReader(const std::string& path) {
    // A pipe or a device named in a playlist would block the loading worker
    // on open for ever; only a regular file is read.
    std::error_code error;
    if (!MVMusicUtils::isFile(path) || !std::filesystem::is_regular_file(path, error))
        return nullptr;
    return MVTrackReader::create(settings_, path);
}
