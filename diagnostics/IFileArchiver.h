#pragma once

#include <memory>
#include <string>

// An archive of files in some format, for the crash-dump store, which zips a
// dump and a crash's log folder without knowing the format. One instance that
// is never opened serves as the factory of the archives.
class IFileArchiver {
public:
    virtual ~IFileArchiver() = default;

    // A new archive at the path (UTF-8), owned by the caller; none when it
    // cannot be created.
    virtual std::unique_ptr<IFileArchiver> create(const std::string& path) = 0;
    // The file at its bare name, at the top level of the archive.
    virtual bool addFile(const std::string& path) = 0;
    // The folder's contents at the top level (its own name is not used).
    virtual bool addFolder(const std::string& path) = 0;
    // Finishes the archive; an archive accepts nothing after it.
    virtual bool close() = 0;
    // The archive file's extension, without the dot.
    virtual std::string getExtension() = 0;
};
