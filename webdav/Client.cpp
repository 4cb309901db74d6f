#include "webdav/Client.h"

#include "toolkit/LogRoute.h"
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
    info->isCollection = entry.resourceType && entry.resourceType->value == 0;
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
    return Client(sender, CancellationFunction());
}

Result<bool> Client::exists(const Path& path) {
    if (!sender || path.empty())
        return failure<bool>(Error::GeneralFailure);
    if (path.isRoot())
        return Result<bool>::fromValue(true);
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
        return listFolder(path, false);
    }

    auto content = std::make_shared<FolderContent>();
    for (const PropFindEntry& entry : listed.value()) {
        std::shared_ptr<ObjectInfo> info = objectInfo(entry);
        if (!info)
            continue;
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
    return sender->putStreamed(path, stream, progress);
}

Result<Response> Client::get(const Path& path) {
    if (!sender)
        return failure<Response>(Error::GeneralFailure);
    return sender->get(path, cancellation);
}

Result<> Client::deleteResource(const Path& path) {
    const Result<> deleted = deleteAsAnswered(path);
    if (deleted.hasError() && deleted.error() == Error::NotFound)
        return Result<>();
    return deleted;
}

Result<> Client::deleteAsAnswered(const Path& path) {
    if (!sender)
        return failure<void>(Error::GeneralFailure);
    return sender->deleteResource(path, cancellation);
}

Result<> Client::deleteListedResource(const Path& path) {
    const Result<> deleted = deleteAsAnswered(path);
    if (deleted.hasError() && deleted.error() == Error::NotFound)
        return failure<void>(Error::HttpFailure);
    return deleted;
}

Result<> Client::deleteTree(const Path& path) {
    if (!sender)
        return failure<void>(Error::GeneralFailure);
    const auto listed = listFolder(path, false);
    if (listed.hasError())
        return listed.error() == Error::NotFound ? Result<>() : failure<void>(listed.error());
    return deleteListed(*listed.value());
}

Result<> Client::deleteFolderContent(const std::shared_ptr<FolderContent>& content) {
    if (!sender)
        return failure<void>(Error::GeneralFailure);
    if (!content)
        return Result<>();
    if (!content->folder)
        return failure<void>(Error::GeneralFailure);
    return deleteListed(*content);
}

Result<> Client::deleteListed(const FolderContent& content) {
    // A folder being emptied: its listing (owned once listed here) and the
    // next of its children to go.
    struct Level {
        const FolderContent* content;
        std::shared_ptr<FolderContent> listed;
        size_t next;
    };
    std::vector<Level> levels{Level{&content, nullptr, 0}};
    while (!levels.empty()) {
        Level& level = levels.back();
        const Path& folder = level.content->folder->path;
        if (level.next == level.content->children.size()) {
            const Result<> deleted = deleteResource(folder);
            if (deleted.hasError())
                return deleted;
            levels.pop_back();
            continue;
        }
        const std::shared_ptr<ObjectInfo>& child = level.content->children[level.next++];
        if (!child)
            continue;
        if (child->path.parent() != folder) {
            logWarningFormat("[%s] Not deleting %s: it is not in %s", "WebDav::Client", child->path.str().c_str(),
                             folder.str().c_str());
            continue;
        }
        if (!child->isCollection) {
            const Result<> deleted = deleteResource(child->path);
            if (deleted.hasError())
                return deleted;
            continue;
        }
        if (levels.size() > MaxTreeDepth) {
            logErrorFormat("[%s] Not deleting %s: its folders nest more than %zu levels deep", "WebDav::Client",
                           content.folder->path.str().c_str(), MaxTreeDepth);
            return failure<void>(Error::GeneralFailure);
        }
        const auto listed = listFolder(child->path, false);
        if (listed.hasError()) {
            if (listed.error() == Error::NotFound)
                continue;
            return failure<void>(listed.error());
        }
        levels.push_back(Level{listed.value().get(), listed.value(), 0});
    }
    return Result<>();
}

}  // namespace WebDav
