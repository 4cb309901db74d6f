#pragma once

#include "webdav/FolderContent.h"
#include "webdav/ObjectInfo.h"
#include "webdav/Request.h"
#include "webdav/Result.h"

#include <cstddef>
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
    // A 404 counts as success.
    Result<> deleteResource(const Path& path);
    // Answers as the watch did: a 404 is error 5.
    Result<> deleteAsAnswered(const Path& path);
    // Deletes a file or folder a listing just showed: a 404 contradicts that
    // listing, and stays an error (4) rather than proof that it is gone.
    Result<> deleteListedResource(const Path& path);
    // Deletes the folder and everything in it, bottom up; a missing folder is
    // a success. Folders nested more than MaxTreeDepth levels below it are
    // more than the watch's layout holds: the delete stops there with error 1.
    Result<> deleteTree(const Path& path);
    // Deletes a folder listed before, without listing it again; the same
    // depth limit applies.
    Result<> deleteFolderContent(const std::shared_ptr<FolderContent>& content);

    // The watch keeps files two folders below its root; a tree this deep is
    // far beyond anything it writes.
    static constexpr size_t MaxTreeDepth = 8;

    std::shared_ptr<RequestsSender> sender;
    CancellationFunction cancellation;

private:
    // Deletes the children, then the folder, depth first with a stack of its
    // own rather than the thread's. Acts only on the folder's own children: a
    // reply naming the folder itself, or anything outside it, must neither
    // loop nor delete outside.
    Result<> deleteListed(const FolderContent& content);
};

}  // namespace WebDav
