/*
 * Turns file and folder operations into requests through one shared sender, one request or several
 * in a row. PROPFIND replies arrive as entries that objectInfo converts, and the entry whose path
 * equals the requested one stands for the resource itself. When a listing or a small upload meets
 * a 404 and creation is asked for, makeFolders builds the parents and the operation runs once more
 * with its create flag off, so it cannot loop.
 */
#include "webdav/Client.h"

#include "webdav/PropFindEntry.h"
#include "webdav/RequestsSender.h"

namespace WebDav {

namespace {

template <typename T>
Result<T> failure(Error error) {
    return Result<T>::fromError(error);
}

// None for an entry without a path, or one that names "." or "..".
std::shared_ptr<ObjectInfo> objectInfo(const PropFindEntry& entry) {
    if (entry.path.empty())
        return nullptr;
    const std::string name = entry.path.fileName();
    if (name == "." || name == "..")
        return nullptr;
    auto info = std::make_shared<ObjectInfo>();
    info->path = entry.path;
    // Needs the resource type to be present with value 0; an entry that lacks the property counts
    // as a plain file.
    info->isCollection = entry.resourceType && entry.resourceType->value == 0;
    // Each optional property is copied only when the reply carried it; otherwise the field keeps
    // the default that ObjectInfo gives it.
    if (entry.contentType)
        info->contentType = entry.contentType->value;
    if (entry.contentLength)
        info->contentLength = entry.contentLength->value;
    if (entry.creationDate)
        info->creationDate = entry.creationDate->value;
    if (entry.lastModified)
        info->lastModified = entry.lastModified->value;
    return info;
}

}  // namespace

Client::Client(std::shared_ptr<RequestsSender> sender, CancellationFunction cancellation)
    : sender(std::move(sender)), cancellation(std::move(cancellation)) {}

Client Client::withoutCancellation() const {
    // The new client shares this one's sender, so both send over the same link.
    return Client(sender, CancellationFunction());
}

Result<bool> Client::exists(const Path& path) {
    if (!sender || path.empty())
        return failure<bool>(Error::GeneralFailure);
    if (path.isRoot())
        return Result<bool>::fromValue(true);
    // Depth 0 with no property flags: only success or the error code matters here, and the
    // returned entries are not looked at.
    const auto listed = sender->propFind(path, 0, 0, cancellation);
    if (!listed.hasError())
        return Result<bool>::fromValue(true);
    if (listed.error() == Error::NotFound)
        return Result<bool>::fromValue(false);
    return failure<bool>(listed.error());
}

Result<std::shared_ptr<ObjectInfo>> Client::properties(const Path& path) {
    if (!sender || path.empty())
        return failure<std::shared_ptr<ObjectInfo>>(Error::GeneralFailure);
    const auto listed = sender->propFind(path, 0, PropFindBasicProperties, cancellation);
    if (listed.hasError())
        return failure<std::shared_ptr<ObjectInfo>>(listed.error());
    for (const PropFindEntry& entry : listed.value()) {
        std::shared_ptr<ObjectInfo> info = objectInfo(entry);
        // Entries for other paths are skipped, so a reply that has entries but none for this path
        // ends in the error below.
        if (info && info->path == path)
            return Result<std::shared_ptr<ObjectInfo>>::fromValue(info);
    }
    return failure<std::shared_ptr<ObjectInfo>>(Error::HttpFailure);
}

Result<> Client::makeFolders(const Path& path) {
    if (!sender || path.empty())
        return failure<void>(Error::GeneralFailure);
    const Result<bool> found = exists(path);
    if (found.hasError())
        return failure<void>(found.error());
    if (found.value())
        return Result<>();
    // Recurses upwards until a folder exists, then creates on the way back. For /a/b/c with only
    // /a present, the checks fail for c and b and succeed for /a, then /a/b is made, then /a/b/c.
    // The recursion ends at the root at the latest, because exists answers true for it without a
    // request.
    if (!path.isRoot()) {
        const Result<> parent = makeFolders(path.parent());
        if (parent.hasError())
            return parent;
    }
    return sender->makeCollection(path, cancellation);
}

Result<std::shared_ptr<FolderContent>> Client::listFolder(const Path& path, bool createIfMissing) {
    using ContentResult = Result<std::shared_ptr<FolderContent>>;
    if (!sender)
        return failure<std::shared_ptr<FolderContent>>(Error::GeneralFailure);
    const auto listed = sender->propFind(path, 1, PropFindBasicProperties, cancellation);
    if (listed.hasError()) {
        // Only a 404 leads to creation. Any other error says nothing about whether the folder is
        // there, so it goes back to the caller.
        if (listed.error() != Error::NotFound || !createIfMissing)
            return ContentResult::fromError(listed.error());
        if (!path.isRoot()) {
            const Result<> parent = makeFolders(path.parent());
            if (parent.hasError())
                return ContentResult::fromError(parent.error());
        }
        const Result<> made = sender->makeCollection(path, cancellation);
        if (made.hasError())
            return ContentResult::fromError(made.error());
        // Lists again with the flag off: a folder that is still missing now gives error 5 instead
        // of another round of creation.
        return listFolder(path, false);
    }

    auto content = std::make_shared<FolderContent>();
    for (const PropFindEntry& entry : listed.value()) {
        std::shared_ptr<ObjectInfo> info = objectInfo(entry);
        if (!info)
            continue;
        // The first collection with the requested path becomes the folder; every other usable
        // entry goes to the children, whatever its path.
        if (!content->folder && info->isCollection && info->path == path)
            content->folder = info;
        else
            content->children.push_back(info);
    }
    if (!content->folder)
        return ContentResult::fromError(Error::HttpFailure);
    return ContentResult::fromValue(content);
}

Result<> Client::putData(const Path& path, const std::vector<char>& bytes, bool createParents) {
    if (!sender || path.isEmptyOrRoot())
        return failure<void>(Error::GeneralFailure);
    const Result<> stored = sender->putSimple(path, bytes, cancellation);
    // Goes on only for a 404 with createParents set; a success or any other error is the final
    // answer.
    if (!stored.hasError() || stored.error() != Error::NotFound || !createParents)
        return stored;
    const Result<> parent = makeFolders(path.parent());
    if (parent.hasError())
        return parent;
    return putData(path, bytes, false);
}

Result<uint64_t> Client::putStream(const Path& path, const std::shared_ptr<MV::InputStream>& stream,
                                   ProgressFunction progress) {
    if (!sender)
        return failure<uint64_t>(Error::GeneralFailure);
    if (!stream)
        return failure<uint64_t>(Error::TransferFailed);
    // The cancellation check is not passed on here; the progress function is the only callback the
    // sender gets.
    return sender->putStreamed(path, stream, progress);
}

Result<Response> Client::get(const Path& path) {
    if (!sender)
        return failure<Response>(Error::GeneralFailure);
    return sender->get(path, cancellation);
}

Result<> Client::deleteAsAnswered(const Path& path) {
    if (!sender)
        return failure<void>(Error::GeneralFailure);
    return sender->deleteResource(path, cancellation);
}

}  // namespace WebDav
