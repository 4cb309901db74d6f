// libFuzzer entry point: playlist files come from the watch, so the JSPF
// readers must take any bytes, and a track may only be found on the watch
// inside the playlist's own folder.
#include "music/sync/JSPFReader.h"
#include "music/sync/JSPFWriter.h"
#include "music/sync/PersonalPlaylistParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

const WebDav::Path kFolder("/personal/f");

// Every file of the playlist's folder is on the watch.
class FolderFiles : public Music::JSPF::PersonalPlaylistParser::Delegate {
public:
    std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const override {
        if (path.parent() != kFolder)
            return nullptr;
        auto info = std::make_shared<WebDav::ObjectInfo>();
        info->path = path;
        info->contentLength = 1;
        return info;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = Music::JSPF::parsePersonalPlaylist(text, kFolder.append("playlist.jspf"), FolderFiles());
    if (parsed.playlist) {
        for (const auto& track : parsed.playlist->tracks) {
            if (!track->isInvalid() && WebDav::Path(track->path).parent() != kFolder)
                __builtin_trap();
        }
        Music::JSPF::writePlaylist(parsed.playlist);
    }
    const auto master = Music::JSPF::readMasterPlaylist(text, "/personal");
    if (master) {
        for (const auto& entry : master->entries) {
            if (entry.path.empty() || entry.path.front() != '/')
                __builtin_trap();
        }
    }
    Music::JSPF::readIdentifier(text);
    return 0;
}
