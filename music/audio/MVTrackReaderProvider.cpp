#include "music/audio/MVTrackReaderProvider.h"

#include "music/audio/MVTrackReader.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/MVScopedRecursiveLock.h"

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
    if (!MVMusicUtils::isFile(path))
        return nullptr;
    return MVTrackReader::create(settings_, path);
}
