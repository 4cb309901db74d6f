#pragma once

#include "webdav/FolderContent.h"
#include "webdav/ObjectInfo.h"
#include "webdav/Request.h"
#include "webdav/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MV {
class InputStream;
}

namespace WebDav {

class RequestsSender;

// The remote file work of the sync and of the watch library's cache: a
// sender and the caller's cancellation check, made for one piece of work.
// Without a sender every operation answers error 1. A multi-request
// operation stops at its first error, keeping what it already did.
class Client {
public:
    Client(std::shared_ptr<RequestsSender> sender, CancellationFunction cancellation);

    // The same client without the cancellation check, for a request that
    // must go out after the work was cancelled (removing a partial upload).
    Client withoutCancellation() const;

    // The root exists without asking; a 404 is false.
    Result<bool> exists(const Path& path);
    // The entry of the path itself, its length included (a depth-0
    // PROPFIND). Error 4 when the reply lacks it.
    Result<std::shared_ptr<ObjectInfo>> properties(const Path& path);
    // Makes the folder and every missing parent, top down.
    Result<> makeFolders(const Path& path);
    // A folder that is missing is made, with its parents, when asked.
    // Error 4 when the reply lacks the folder's own entry.
    Result<std::shared_ptr<FolderContent>> listFolder(const Path& path, bool createIfMissing);
    // Stores the bytes; with createParents a missing parent folder is made
    // and the PUT tried once more. The root and the empty path give error 1.
    Result<> putData(const Path& path, const std::vector<char>& bytes, bool createParents);
    // Uploads the stream; the bytes read from it. No stream gives error 7.
    Result<uint64_t> putStream(const Path& path, const std::shared_ptr<MV::InputStream>& stream,
                               ProgressFunction progress);
    Result<Response> get(const Path& path);
    // Answers as the watch did: a 404 is error 5. Whether a path is gone is
    // the caller's to decide, with what else it knows of it.
    Result<> deleteAsAnswered(const Path& path);

    std::shared_ptr<RequestsSender> sender;
    CancellationFunction cancellation;
};

}  // namespace WebDav
