/*
 * Passes UTF-8 file and folder requests on to a ZipWriter, which takes wide strings, and reduces
 * its result codes to bools. create() hands out a new object only once open() has made the archive
 * file. From then on zip_ is the shared state: the add and close methods return false while it is
 * null, and doClose() drops it even when closing fails.
 */
#include "diagnostics/FileArchiverZip.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "diagnostics/ListingOrder.h"
#include "diagnostics/ZipWriter.h"
#include "toolkit/TextConversion.h"

using MovaroWinToolkit::Utf8ToUtf16;

FileArchiverZip::FileArchiverZip() = default;

FileArchiverZip::~FileArchiverZip() = default;

std::unique_ptr<IFileArchiver> FileArchiverZip::create(const std::string& path) {
    std::unique_ptr<FileArchiverZip> archive(new FileArchiverZip);
    if (!archive->open(path))
        return nullptr;
    archive->markOpen(path);
    return archive;
}

std::string FileArchiverZip::getExtension() {
    return "zip";
}

bool FileArchiverZip::open(const std::string& path) {
    zip_ = ZipWriter::createArchive(Utf8ToUtf16(path));
    return zip_ != nullptr;
}

bool FileArchiverZip::doAddFile(const std::string& path) {
    std::string folder;
    std::string name;
    if (!zip_ || !splitPath(path, folder, name))
        return false;
    return zip_->addFile(Utf8ToUtf16(name), Utf8ToUtf16(path), ZipWriter::KindFile) == ZipWriter::ZipOk;
}

bool FileArchiverZip::doAddFolder(const std::string& path) {
    std::string parent;
    std::string name;
    if (!zip_ || !splitPath(path, parent, name))
        return false;
    std::string folder = path;
    // A trailing slash is dropped so that "/tmp/logs/" and "/tmp/logs" both give the child
    // "/tmp/logs/a.txt".
    if (folder.back() == '/')
        folder.pop_back();
    std::vector<std::string> names;
    if (!listFolderEntries(folder, names))
        return false;

    bool all = true;
    for (const std::string& entry : names) {
        struct stat facts {};
        const std::string child = folder + "/" + entry;
        if (::lstat(child.c_str(), &facts) != 0) {
            all = false;
        } else if (S_ISDIR(facts.st_mode)) {
            // The call stands before "&& all" so that an earlier failure does not short-circuit it
            // and leave this entry out.
            all = zip_->addFolder(Utf8ToUtf16(folder), std::optional<std::wstring>(Utf8ToUtf16(entry)), L"*") && all;
        } else if (S_ISREG(facts.st_mode)) {
            all = zip_->addFile(Utf8ToUtf16(entry), Utf8ToUtf16(child), ZipWriter::KindFile) == ZipWriter::ZipOk &&
                  all;
        }
    }
    return all;
}

bool FileArchiverZip::doClose() {
    if (!zip_)
        return false;
    const bool closed = zip_->closeArchive() == ZipWriter::ZipOk;
    zip_.reset();
    return closed;
}
