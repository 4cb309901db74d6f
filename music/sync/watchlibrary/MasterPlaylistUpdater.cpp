#include "music/sync/watchlibrary/MasterPlaylistUpdater.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFWriter.h"

#include <algorithm>

namespace Music {

namespace {

bool sameEntry(const MasterPlaylist::Entry& left, const MasterPlaylist::Entry& right) {
    return left.title == right.title && left.path == right.path && left.identifier == right.identifier;
}

}  // namespace

std::shared_ptr<MasterPlaylistUpdater> MasterPlaylistUpdater::create() {
    return std::shared_ptr<MasterPlaylistUpdater>(new MasterPlaylistUpdater());
}

WebDav::Result<> MasterPlaylistUpdater::load(WebDav::Client& client) {
    const auto fetched = client.get(RemoteFiles::masterPlaylistPath());
    if (fetched.hasError() && fetched.error() != WebDav::Error::NotFound)
        return WebDav::Result<>::fromError(fetched.error());
    const std::vector<char>& body = fetched.value().body;
    std::shared_ptr<const MasterPlaylist> master;
    if (!body.empty())
        master = JSPF::readMasterPlaylist(std::string(body.begin(), body.end()), RemoteFiles::musicRootPath());
    setLoaded(master);
    return WebDav::Result<>();
}

void MasterPlaylistUpdater::setLoaded(const std::shared_ptr<const MasterPlaylist>& master) {
    loaded_ = master;
    edited_.entries.clear();
    if (!master)
        return;
    for (const MasterPlaylist::Entry& entry : master->entries)
        addOrUpdate(entry);
}

void MasterPlaylistUpdater::addOrUpdate(const MasterPlaylist::Entry& entry) {
    if (entry.isNone())
        return;
    for (MasterPlaylist::Entry& edited : edited_.entries) {
        if (edited.path == entry.path) {
            edited = entry;
            return;
        }
    }
    edited_.entries.push_back(entry);
}

void MasterPlaylistUpdater::remove(const std::string& path) {
    auto& entries = edited_.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&path](const MasterPlaylist::Entry& entry) { return entry.path == path; }),
                  entries.end());
}

bool MasterPlaylistUpdater::editedIsLoaded() const {
    if (!loaded_ || loaded_->entries.size() != edited_.entries.size())
        return false;
    for (const MasterPlaylist::Entry& edited : edited_.entries) {
        const auto& entries = loaded_->entries;
        if (std::none_of(entries.begin(), entries.end(),
                         [&edited](const MasterPlaylist::Entry& loaded) { return sameEntry(loaded, edited); }))
            return false;
    }
    return true;
}

WebDav::Result<bool> MasterPlaylistUpdater::save(WebDav::Client& client) {
    if (editedIsLoaded())
        return WebDav::Result<bool>::fromValue(false);
    auto written = std::make_shared<const MasterPlaylist>(edited_);
    const auto document = JSPF::writeMasterPlaylist(written, RemoteFiles::musicRootPath());
    const WebDav::Result<> stored = client.putData(RemoteFiles::masterPlaylistPath(), document->data, true);
    if (stored.hasError())
        return WebDav::Result<bool>::fromError(stored.error());
    loaded_ = written;
    return WebDav::Result<bool>::fromValue(true);
}

}  // namespace Music
