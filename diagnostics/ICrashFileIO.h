#pragma once

#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

// The file-system layer under crash reporting: stateless operations on UTF-8
// paths, each reporting success as a bool, callable from any thread. The
// crash-dump store and the crash log generators reach files only through it.
class ICrashFileIO {
public:
    virtual ~ICrashFileIO() = default;

    // Every entry but "." and "..", files and folders alike, ascending by name
    // without regard to case; false with the list untouched when the folder
    // cannot be read.
    virtual bool listFolder(const std::string& folder, std::vector<std::string>* names) = 0;
    // True for files and folders.
    virtual bool fileExists(const std::string& path) = 0;
    // Replaces an existing target.
    virtual bool renameInFolder(const std::string& folder, const std::string& oldName,
                                const std::string& newName) = 0;
    virtual bool moveFile(const std::string& source, const std::string& target) = 0;
    // Overwrites an existing target.
    virtual bool copyFile(const std::string& source, const std::string& target) = 0;
    virtual bool deleteFile(const std::string& path) = 0;
    // Removes the tree as far as it can; true only when the folder is gone.
    virtual bool removeFolder(const std::string& path) = 0;
    // The whole file; an empty file gives true with no bytes.
    virtual bool readFile(const std::string& path, std::string* data) = 0;
    // Creates the file; false when it exists already.
    virtual bool writeFile(const std::string& path, const std::string& data) = 0;
    // Crash files hold process memory and personal data: only their owner
    // may read or change them.
    virtual bool restrictToOwner(const std::string& path) = 0;
    // The file's creation time in UTC; false for a folder.
    virtual bool getFileTime(const std::string& path, boost::posix_time::ptime* time) = 0;
    // True when the folder exists afterwards; a new folder is the owner's only.
    virtual bool createFolder(const std::string& path) = 0;
    // folder + separator + name, nothing removed or added beyond that.
    virtual std::string joinPath(const std::string& folder, const std::string& name) = 0;
};
