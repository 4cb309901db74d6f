#include "music/sync/watchlibrary/UploadRecord.h"

#include "platform/AtomicFile.h"
#include "platform/KnownFolders.h"
#include "site/JsonHelpers.h"
#include "toolkit/LogRoute.h"

#include <json/value.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace Music {

namespace {

using MV::JsonHelpers::getArray;
using MV::JsonHelpers::getString;

const char* const kTag = "UploadRecord";

// The wire id comes from the web API: the file is named after its digest, so
// that no text of it reaches a path.
std::string fileNameFor(const std::string& wireId) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(wireId.data(), wireId.size(), digest, &length, EVP_sha256(), nullptr);
    std::string name;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        name += pair;
    }
    return name + ".uploads";
}

std::string lineOf(const UploadRecord::Upload& upload) {
    Json::Value line(Json::objectValue);
    line["path"] = upload.path;
    line["size"] = Json::Int64(upload.size);
    line["key"] = upload.key;
    line["title"] = upload.metadata.title;
    line["artist"] = upload.metadata.artist;
    line["album"] = upload.metadata.album;
    line["duration"] = upload.metadata.duration;
    Json::Value sources(Json::arrayValue);
    for (const std::string& source : upload.sourcePaths)
        sources.append(source);
    line["sources"] = sources;
    line["playlist"] = upload.playlistName;
    line["device"] = upload.identity.sourceDevice;
    line["id"] = upload.identity.sourceId;
    line["location"] = upload.identity.sourceLocation;
    return MV::JsonHelpers::writeCompact(line);
}

bool readLine(const std::string& text, UploadRecord::Upload& upload) {
    Json::Value line;
    if (!MV::JsonHelpers::parse(text, line) || !line.isObject() || !line["size"].isInt64())
        return false;
    upload.path = getString(line, "path");
    upload.size = line["size"].asInt64();
    upload.key = getString(line, "key");
    upload.metadata.title = getString(line, "title");
    upload.metadata.artist = getString(line, "artist");
    upload.metadata.album = getString(line, "album");
    upload.metadata.duration = MV::JsonHelpers::getInt(line, "duration");
    const Json::Value sources = getArray(line, "sources");
    for (Json::ArrayIndex i = 0; i < sources.size(); ++i)
        upload.sourcePaths.push_back(getString(sources, i));
    upload.playlistName = getString(line, "playlist");
    upload.identity =
        PlaylistIdentity(getString(line, "device"), getString(line, "id"), getString(line, "location"));
    return !WebDav::Path(upload.path).isEmptyOrRoot() && upload.size >= 0;
}

std::string folderOf(const UploadRecord::Upload& upload) {
    return WebDav::Path(upload.path).parent().str();
}

}  // namespace

std::shared_ptr<UploadRecord> UploadRecord::forWatch(const std::string& wireId) {
    return std::make_shared<UploadRecord>(platform::KnownFolders::localAppData() + "/MovaroLumbra/WatchUploads/" +
                                          fileNameFor(wireId));
}

UploadRecord::UploadRecord(std::string filePath) : filePath_(std::move(filePath)) {}

void UploadRecord::load() {
    if (loaded_)
        return;
    loaded_ = true;
    // Made here, on the sync's thread, rather than with the watch's tracker,
    // which the screens make.
    const std::string folder = std::filesystem::path(filePath_).parent_path().string();
    if (!platform::KnownFolders::createFolder(folder))
        logWarningFormat("[%s] load: cannot create %s", kTag, folder.c_str());
    std::ifstream in(filePath_, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        Upload upload;
        if (readLine(text, upload))
            byFolder_[folderOf(upload)].push_back(std::move(upload));
    }
}

void UploadRecord::append(const Upload& upload) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    byFolder_[folderOf(upload)].push_back(upload);
    std::ofstream out(filePath_, std::ios::binary | std::ios::app);
    out << lineOf(upload);
    out.flush();
    if (!out)
        logWarningFormat("[%s] append: cannot write %s", kTag, filePath_.c_str());
}

std::vector<UploadRecord::Upload> UploadRecord::uploadsIn(const WebDav::Path& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    const auto found = byFolder_.find(folder.str());
    return found == byFolder_.end() ? std::vector<Upload>() : found->second;
}

void UploadRecord::retain(const std::function<bool(const Upload&)>& keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    bool changed = false;
    std::string text;
    for (auto folder = byFolder_.begin(); folder != byFolder_.end();) {
        std::vector<Upload>& uploads = folder->second;
        const size_t before = uploads.size();
        uploads.erase(std::remove_if(uploads.begin(), uploads.end(),
                                     [&keep](const Upload& upload) { return !keep(upload); }),
                      uploads.end());
        changed = changed || uploads.size() != before;
        for (const Upload& upload : uploads)
            text += lineOf(upload);
        folder = uploads.empty() ? byFolder_.erase(folder) : std::next(folder);
    }
    if (!changed)
        return;
    // Replaced whole, so that an abrupt end leaves the old record or the new
    // one; 0644, as the appends that start it make it.
    if (!platform::AtomicFile::write(filePath_, text, 0644))
        logWarningFormat("[%s] retain: cannot replace %s", kTag, filePath_.c_str());
}

}  // namespace Music
