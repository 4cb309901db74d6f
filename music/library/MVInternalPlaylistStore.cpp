#include "music/library/MVInternalPlaylistStore.h"

#include "music/library/PlaylistSourceType.h"
#include "platform/KnownFolders.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/WholeNumber.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {

const char* const kTag = "MVInternalPlaylistStore";
const char* const kFileName = "playlists.db";
const char* const kFolderName = "MovaroLumbra";

// The first element child with exactly this name; text nodes never match.
pugi::xml_node firstElementNamed(const pugi::xml_node& parent, const std::string& name) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && name == child.name())
            return child;
    }
    return pugi::xml_node();
}

bool isNameCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_' || c >= 0x80;
}

// The element name of a playlist: "playlist:" and its identity, where every
// character a name cannot hold (a space of a hand-edited file, say) is written
// as "_xHHHH_", and an underscore that would read as the start of one as
// "_x005F_". Identities of names only are kept as they are.
std::string elementName(const std::string& identity) {
    static const char* const hex = "0123456789ABCDEF";
    std::string name = "playlist:";
    for (std::string::size_type i = 0; i < identity.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(identity[i]);
        const bool escapes = c == '_' && i + 1 < identity.size() && identity[i + 1] == 'x';
        if (isNameCharacter(c) && !escapes) {
            name += static_cast<char>(c);
        } else {
            name += "_x00";
            name += hex[c >> 4];
            name += hex[c & 0xF];
            name += '_';
        }
    }
    return name;
}

// The identity an element's description holds.
Music::PlaylistIdentity storedIdentity(const pugi::xml_node& element) {
    pugi::xml_node identity = element.child("description").child("identity");
    Music::PlaylistIdentity id;
    id.sourceDevice = identity.child("sourceDevice").text().as_string();
    id.sourceId = identity.child("sourceId").text().as_string();
    id.sourceLocation = identity.child("sourceLocation").text().as_string();
    id.update();
    return id;
}

void appendText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

class DescriptorWriter : public pugi::xml_writer {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}

    void write(const void* data, size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        while (ok_ && size > 0) {
            ssize_t written = ::write(fd_, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ok_ = false;
                break;
            }
            bytes += written;
            size -= static_cast<size_t>(written);
        }
    }

    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = true;
};

// Writes the document to a temporary file beside the path and renames it over
// the path, so that a crash or a full disk never leaves a half-written
// database. errno tells the cause of a failure.
bool writeDocument(const pugi::xml_document& document, const std::string& path) {
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    DescriptorWriter writer(fd);
    document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    bool ok = writer.ok() && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = savedErrno;
    }
    return ok;
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

MVInternalPlaylistStore& MVInternalPlaylistStore::instance() {
    static MVInternalPlaylistStore store;
    return store;
}

MVInternalPlaylistStore::MVInternalPlaylistStore() : rootName_("playlists") {}

std::string MVInternalPlaylistStore::databasePath() {
    std::string folder = platform::KnownFolders::localAppData(true);
    if (folder.empty()) {
        logErrorFormat("[%s] SHGetFolderPath failed: %d", kTag, errno);
        return kFileName;
    }
    folder += "/";
    folder += kFolderName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        logErrorFormat("[%s] SHCreateDirectoryEx failed: %d", kTag, error.value());
        return kFileName;
    }
    return folder + "/" + kFileName;
}

void MVInternalPlaylistStore::createDatabase() {
    MVScopedRecursiveLock lock(mutex_);
    const std::string path = databasePath();
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return;
    logWarningFormat("[%s] Internal playlists database does not exist(%s)", kTag, path.c_str());
    pugi::xml_document empty;
    empty.append_child(rootName_.c_str());
    if (!writeDocument(empty, path))
        logErrorFormat("[%s] Error while creating internal playlists database(%d)", kTag, errno);
}

void MVInternalPlaylistStore::load() {
    MVScopedRecursiveLock lock(mutex_);
    createDatabase();
    logInfoFormat("[%s] Reload internal playlists from disk", kTag);
    const std::string path = databasePath();
    pugi::xml_parse_result result = document_.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        logErrorFormat("[%s] Unable to load database: %d , %d , %d , %s", kTag, static_cast<int>(result.status),
                       static_cast<int>(result.encoding), static_cast<int>(result.offset), result.description());
    }
    // What the parser could read is still used; the file itself is kept for
    // the user, never written over.
    root_ = firstElementNamed(document_, rootName_);
    loadedPath_ = path;
    std::error_code error;
    unreadableFile_ = (!result || !root_) && std::filesystem::exists(path, error);
}

void MVInternalPlaylistStore::reload() {
    MVScopedRecursiveLock lock(mutex_);
    load();
    playlists_.clear();
    for (pugi::xml_node element : root_.children()) {
        if (element.type() != pugi::node_element)
            continue;
        Music::LocalPlaylistInfo info;
        pugi::xml_node description = element.child("description");
        info.description.name = description.child("name").text().as_string();
        int64_t creationTime = -1;
        if (!MovaroWinToolkit::WholeNumber::parse(description.child("creationTime").text().as_string(), creationTime))
            creationTime = -1;
        info.description.creationTime = creationTime;
        // Only database playlists live here, whatever the file says.
        info.description.sourceType = Music::PlaylistSourceType::Database;
        info.description.identity = storedIdentity(element);

        for (pugi::xml_node track : element.child("tracks").children()) {
            if (track.type() != pugi::node_element || ::strcasecmp(track.name(), "track") != 0)
                continue;
            Music::LocalTrackInfo entry;
            entry.path = track.child("filepath").text().as_string();
            pugi::xml_node metadata = track.child("metadata");
            entry.metadata.title = metadata.child("title").text().as_string();
            entry.metadata.album = metadata.child("album").text().as_string();
            entry.metadata.artist = metadata.child("artist").text().as_string();
            int duration = 0;
            if (!MovaroWinToolkit::WholeNumber::parse(metadata.child("duration").text().as_string(), duration))
                duration = 0;
            entry.metadata.duration = duration;
            info.tracks.push_back(std::move(entry));
        }
        playlists_.push_back(std::move(info));
    }
}

std::vector<Music::LocalPlaylistInfo> MVInternalPlaylistStore::playlists() {
    MVScopedRecursiveLock lock(mutex_);
    return playlists_;
}

bool MVInternalPlaylistStore::removeElement(const Music::LocalPlaylistInfo& info) {
    // Every element that reads back as this playlist: the identity inside
    // decides, as it does for reload, whatever the element's name. The name
    // may be the bare identity, the identity as written before names were
    // escaped, the escaped name, or one edited by hand; a file that older and
    // newer versions both wrote may hold more than one. A name alone never
    // decides, since one identity's escaped name may be another's unescaped one.
    const std::string& identity = info.description.identity.text;
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child : root_.children()) {
        if (child.type() == pugi::node_element && storedIdentity(child).text == identity)
            found.push_back(child);
    }
    for (const pugi::xml_node& element : found)
        root_.remove_child(element);
    return !found.empty();
}

void MVInternalPlaylistStore::ensureLoaded() {
    if (loadedPath_ != databasePath())
        load();
}

void MVInternalPlaylistStore::removePlaylist(const Music::LocalPlaylistInfo& info) {
    MVScopedRecursiveLock lock(mutex_);
    ensureLoaded();
    if (removeElement(info))
        save();
}

void MVInternalPlaylistStore::ensureRoot() {
    if (root_)
        return;
    // The loaded file had no root of ours (it is kept aside at the next save):
    // start a document of our own.
    document_.reset();
    root_ = document_.append_child(rootName_.c_str());
}

void MVInternalPlaylistStore::savePlaylist(const Music::LocalPlaylistInfo& info) {
    MVScopedRecursiveLock lock(mutex_);
    // The old element goes and the new one comes in one save, so that no file
    // on disk ever lacks the playlist.
    ensureLoaded();
    removeElement(info);
    ensureRoot();

    const Music::PlaylistDescription& description = info.description;
    pugi::xml_node element = root_.append_child(elementName(description.identity.text).c_str());
    pugi::xml_node descriptionNode = element.append_child("description");
    pugi::xml_node tracks = element.append_child("tracks");

    appendText(descriptionNode, "name", description.name);
    appendText(descriptionNode, "sourceType", std::to_string(description.sourceType));
    pugi::xml_node identity = descriptionNode.append_child("identity");
    appendText(descriptionNode, "creationTime", std::to_string(description.creationTime));
    appendText(identity, "sourceDevice", description.identity.sourceDevice);
    appendText(identity, "sourceId", description.identity.sourceId);
    appendText(identity, "sourceLocation", description.identity.sourceLocation);

    for (const Music::LocalTrackInfo& entry : info.tracks) {
        pugi::xml_node track = tracks.append_child("track");
        appendText(track, "filepath", entry.path);
        pugi::xml_node metadata = track.append_child("metadata");
        appendText(metadata, "title", entry.metadata.title);
        appendText(metadata, "album", entry.metadata.album);
        appendText(metadata, "artist", entry.metadata.artist);
        appendText(metadata, "duration", std::to_string(entry.metadata.duration));
    }
    save();
}

bool MVInternalPlaylistStore::setAsideUnreadableFile(const std::string& path) {
    std::string target = path + ".bad-" + timeStamp();
    std::error_code error;
    for (int n = 1; std::filesystem::exists(target, error); ++n)
        target = path + ".bad-" + timeStamp() + "-" + std::to_string(n);
    if (::rename(path.c_str(), target.c_str()) != 0) {
        if (errno == ENOENT)
            return true;
        logErrorFormat("[%s] Unable to keep the unreadable database aside(%d)", kTag, errno);
        return false;
    }
    logWarningFormat("[%s] Unreadable database kept as %s", kTag, target.c_str());
    return true;
}

bool MVInternalPlaylistStore::save() {
    MVScopedRecursiveLock lock(mutex_);
    logInfoFormat("[%s] Save internal playlists to disk", kTag);
    const std::string path = databasePath();
    if (unreadableFile_) {
        if (!setAsideUnreadableFile(path)) {
            logErrorFormat("[%s] Unable to save database", kTag);
            return false;
        }
        unreadableFile_ = false;
    }
    if (!writeDocument(document_, path)) {
        logErrorFormat("[%s] Unable to save database", kTag);
        return false;
    }
    return true;
}
