#pragma once

#include "music/sync/devicedata/DeviceData.h"
#include "toolkit/CancellationResult.h"

#include <functional>
#include <memory>
#include <optional>

namespace WebDav {
class Session;
}

namespace Music {

class PersonalMusicCache;

// Reads the watch's music library into the cache, for the refresh and the
// sync alike. A cache that already holds a library (an earlier job of the
// same burst read it) first writes what it holds for the watch, and that
// write is never cut short by a cancellation: it is what brings a cancelled
// sync's files back in line with the watch's playlists; a file the watch
// refuses there does not stop the reading, whose repair brings the library
// back to what the watch holds. written, when given, is called once that
// write is done, whatever it came to, before the reading. Answers the sync
// error of the first failing step, or the loaded playlists; 3 without a
// session or a cache.
std::optional<int> loadRemoteLibrary(const std::shared_ptr<WebDav::Session>& session,
                                     const std::shared_ptr<PersonalMusicCache>& cache,
                                     const std::function<MV::CancellationResult()>& check,
                                     DeviceData::Playlists& playlists,
                                     const std::function<void()>& written = nullptr);

}  // namespace Music
