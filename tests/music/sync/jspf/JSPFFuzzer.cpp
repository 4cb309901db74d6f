// libFuzzer entry point: playlist files and the listings of their folders
// come from the watch, so the JSPF readers must take any bytes, a track may
// only be found on the watch inside the playlist's own folder, and the sizes
// and durations the sync plans with stay true figures.
//
// The input is a document, optionally followed by a zero byte and the
// PROPFIND reply that lists the playlist's folder; without one, every file of
// the folder is on the watch.
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/jspf/PersonalPlaylistParser.h"
#include "webdav/MVPropFindParser.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const WebDav::Path kFolder("/personal/f");

class FolderFiles : public Music::JSPF::PersonalPlaylistParser::Delegate {
public:
    explicit FolderFiles(const std::string* listing) {
        if (!listing)
            return;
        listed_ = true;
        const std::vector<char> body(listing->begin(), listing->end());
        MVPropFindParser parser(body, "http://127.0.0.1:8080");
        for (const WebDav::PropFindEntry& entry : parser.parse()) {
            auto info = std::make_shared<WebDav::ObjectInfo>();
            info->path = entry.path;
            info->isCollection = entry.resourceType && entry.resourceType->value == 0;
            if (entry.contentLength)
                info->contentLength = entry.contentLength->value;
            files_[entry.path.str()] = info;
        }
    }

    std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const override {
        if (path.parent() != kFolder)
            return nullptr;
        if (listed_) {
            const auto found = files_.find(path.str());
            return found == files_.end() ? nullptr : found->second;
        }
        auto info = std::make_shared<WebDav::ObjectInfo>();
        info->path = path;
        info->contentLength = 1;
        return info;
    }

private:
    bool listed_ = false;
    std::map<std::string, std::shared_ptr<WebDav::ObjectInfo>> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string text = input.substr(0, split);
    const std::string listing = split == std::string::npos ? std::string() : input.substr(split + 1);
    const FolderFiles files(split == std::string::npos ? nullptr : &listing);

    const auto parsed = Music::JSPF::parsePersonalPlaylist(text, kFolder.append("playlist.jspf"), files);
    if (parsed.playlist) {
        for (const auto& track : parsed.playlist->tracks) {
            if (!track->isInvalid() && WebDav::Path(track->path).parent() != kFolder)
                __builtin_trap();
        }
        if (parsed.playlist->totalSizeInBytes < 0 || parsed.playlist->totalDuration < 0)
            __builtin_trap();
        if (const auto present = Music::RemotePlaylist::fromPlaylist(parsed.playlist)) {
            if (present->sizeInBytes() < 0 || present->duration() < 0)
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
