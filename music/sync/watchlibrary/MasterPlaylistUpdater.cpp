#include "music/sync/watchlibrary/MasterPlaylistUpdater.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Music {

namespace {

// Title, path and identifier in one text, each behind its length, so that
// two entries give the same text only when all three are equal.
std::string entryKey(const MasterPlaylist::Entry& entry) {
    std::string key;
    for (const std::string* part : {&entry.path, &entry.identifier, &entry.title}) {
        key += std::to_string(part->size());
        key += ':';
        key += *part;
    }
    return key;
}

}  // namespace

std::shared_ptr<MasterPlaylistUpdater> MasterPlaylistUpdater::create(std::shared_ptr<PathRecord> paths) {
    return std::shared_ptr<MasterPlaylistUpdater>(new MasterPlaylistUpdater(std::move(paths)));
}

MasterPlaylistUpdater::MasterPlaylistUpdater(std::shared_ptr<PathRecord> paths)
    : paths_(std::move(paths)), path_(RemoteFiles::masterPlaylistPath()) {}

bool MasterPlaylistUpdater::isUnwritten() const {
    return paths_->writeInDoubt(path_);
}

WebDav::Result<> MasterPlaylistUpdater::load(WebDav::Client& client, bool listed, uint64_t listedLength) {
    if (listed)
        paths_->noteListed(path_, listedLength);
    const auto fetched = client.get(RemoteFiles::masterPlaylistPath());
    if (fetched.hasError() && (fetched.error() != WebDav::Error::NotFound || listed)) {
        if (fetched.error() == WebDav::Error::NotFound)
            logWarning("[MasterPlaylistUpdater] load: the master playlist was listed but answers 404: it is left "
                       "unread");
        return WebDav::Result<>::fromError(fetched.error());
    }
    const std::vector<char>& body = fetched.value().body;
    uint64_t expected = listed ? listedLength : paths_->knownLength(path_);
    if (!listed && !fetched.hasError() && !body.empty()) {
        // The root's listing left out a file that answers: one of the two is
        // wrong, and the listing gave no length to weigh the body against.
        // The file's own entry gives one, beside the length the file was
        // last known by.
        const auto asked = client.properties(RemoteFiles::masterPlaylistPath());
        if (asked.hasError()) {
            logWarningFormat("[MasterPlaylistUpdater] load: the master playlist answers, the root's listing leaves it "
                             "out and its own entry answers error %d: it is left unread",
                             int(asked.error()));
            return WebDav::Result<>::fromError(asked.error() == WebDav::Error::NotFound ? WebDav::Error::HttpFailure
                                                                                       : asked.error());
        }
        expected = std::max(expected, asked.value()->contentLength);
    }
    // A longer body is a whole document all the same, written since the
    // file's length was taken; a shorter one was cut on its way.
    const bool cut = body.size() < expected || (!listed && body.empty());
    if (!fetched.hasError() && cut) {
        // An answer cut on its way, an empty one included, is no master the
        // watch holds: taken for none, the copies it names would be weighed
        // as if nothing named them, and a master naming every copy written
        // over it.
        logWarningFormat("[MasterPlaylistUpdater] load: the master playlist answers %zu bytes (listed: %s, %llu "
                         "bytes): it is left unread",
                         body.size(), listed ? "yes" : "no", (unsigned long long)expected);
        return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    }
    // A 404 here is no proof that the watch holds none: see save.
    paths_->noteReadAnswer(path_, fetched.hasError());
    std::shared_ptr<const MasterPlaylist> master;
    if (!body.empty()) {
        master = JSPF::readMasterPlaylist(std::string(body.begin(), body.end()), RemoteFiles::musicRootPath());
        // The answer may have been cut on its way.
        if (!master) {
            logWarning("[MasterPlaylistUpdater] load: the master playlist cannot be read: it is left unread");
            return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
        }
    }
    paths_->noteReadWhole(path_, master ? std::optional<uint64_t>(body.size()) : std::nullopt);
    setLoaded(master);
    return WebDav::Result<>();
}

void MasterPlaylistUpdater::setLoaded(const std::shared_ptr<const MasterPlaylist>& master) {
    loaded_ = master;
    edited_.clear();
    editedByPath_.clear();
    if (!master)
        return;
    for (const MasterPlaylist::Entry& entry : master->entries)
        addOrUpdate(entry);
}

MasterPlaylist MasterPlaylistUpdater::edited() const {
    return MasterPlaylist{std::vector<MasterPlaylist::Entry>(edited_.begin(), edited_.end())};
}

void MasterPlaylistUpdater::addOrUpdate(const MasterPlaylist::Entry& entry) {
    if (entry.isNone())
        return;
    const auto found = editedByPath_.find(entry.path);
    if (found != editedByPath_.end()) {
        *found->second = entry;
        return;
    }
    editedByPath_.emplace(entry.path, edited_.insert(edited_.end(), entry));
}

void MasterPlaylistUpdater::remove(const std::string& path) {
    const auto found = editedByPath_.find(path);
    if (found == editedByPath_.end())
        return;
    edited_.erase(found->second);
    editedByPath_.erase(found);
}

void MasterPlaylistUpdater::rename(const std::string& from, const std::string& to) {
    const auto found = editedByPath_.find(from);
    if (found == editedByPath_.end() || from == to)
        return;
    if (to.empty() || editedByPath_.count(to)) {
        remove(from);
        return;
    }
    const auto entry = found->second;
    editedByPath_.erase(found);
    entry->path = to;
    editedByPath_.emplace(to, entry);
}

bool MasterPlaylistUpdater::editedIsLoaded() const {
    if (!loaded_ || loaded_->entries.size() != edited_.size())
        return false;
    std::unordered_set<std::string> loaded;
    for (const MasterPlaylist::Entry& entry : loaded_->entries)
        loaded.insert(entryKey(entry));
    return std::all_of(edited_.begin(), edited_.end(),
                       [&loaded](const MasterPlaylist::Entry& edited) { return loaded.count(entryKey(edited)) != 0; });
}

WebDav::Result<bool> MasterPlaylistUpdater::save(WebDav::Client& client) {
    if (editedIsLoaded())
        return WebDav::Result<bool>::fromValue(false);
    paths_->noteWriteInDoubt(path_);
    if (!loaded_ && paths_->foundAbsent(path_)) {
        const WebDav::Result<bool> found = client.exists(RemoteFiles::masterPlaylistPath());
        if (found.hasError())
            return WebDav::Result<bool>::fromError(found.error());
        if (found.value()) {
            logWarning("[MasterPlaylistUpdater] save: the watch holds a master playlist the reading found none of: "
                       "it is left as it is until a reading reads it");
            return WebDav::Result<bool>::fromError(WebDav::Error::GeneralFailure);
        }
    }
    auto written = std::make_shared<const MasterPlaylist>(edited());
    const auto document = JSPF::writeMasterPlaylist(written, RemoteFiles::musicRootPath());
    // Whatever its answer, the watch may hold this write from now on, and
    // the file either length.
    paths_->noteWriteSent(path_);
    const WebDav::Result<> stored = client.putData(RemoteFiles::masterPlaylistPath(), document->data, true);
    if (stored.hasError())
        return WebDav::Result<bool>::fromError(stored.error());
    paths_->noteWritten(path_, document->data.size());
    loaded_ = written;
    return WebDav::Result<bool>::fromValue(true);
}

}  // namespace Music
