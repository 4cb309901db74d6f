#include "music/library/LocalTrack.h"

#include "music/audio/TrackReader.h"

namespace Music {

namespace {

// The MD5 digest of no data. A reader reports it when the file's bytes could
// not be read after the file was opened (it vanished meanwhile); as a content
// key it would make every such track look like the same audio.
const char* const kDigestOfNoData = "D41D8CD98F00B204E9800998ECF8427E";

int stateForReaderError(int error) {
    switch (error) {
    case 0:
        return LocalTrack::Ok;
    case 1:
        return LocalTrack::Missing;
    case 3:
        return LocalTrack::Unsupported;
    default:
        return LocalTrack::Failed;
    }
}

}  // namespace

std::shared_ptr<LocalTrack> LocalTrack::Builder::track() {
    return std::static_pointer_cast<LocalTrack>(Track::Builder::track());
}

std::shared_ptr<const LocalTrack> LocalTrack::Builder::current() {
    return track();
}

std::shared_ptr<LocalTrack> LocalTrack::Builder::release() {
    return std::static_pointer_cast<LocalTrack>(Track::Builder::release());
}

void LocalTrack::Builder::setInfo(const LocalTrackInfo& info) {
    std::shared_ptr<LocalTrack> t = track();
    t->metadata = info.metadata;
    t->path = info.path;
    t->trackId = info.sourceId;
}

std::shared_ptr<const LocalTrack> LocalTrack::Builder::build() {
    std::shared_ptr<LocalTrack> t = track();
    t->contentKey.clear();
    t->size = 0;
    if (t->path.empty()) {
        t->state = Missing;
    } else if (!t->reader) {
        t->state = NoReader;
    } else {
        t->state = stateForReaderError(static_cast<int>(t->reader->error()));
        if (t->state == Ok) {
            std::string key = t->reader->contentKey();
            if (key.empty() || key == kDigestOfNoData) {
                t->state = Missing;
            } else {
                t->contentKey = std::move(key);
                t->size = static_cast<int64_t>(t->reader->sbcSize());
            }
        }
    }
    return release();
}

std::shared_ptr<Track> LocalTrack::Builder::create() {
    return std::make_shared<LocalTrack>();
}

}  // namespace Music
