#pragma once

#include "diagnostics/ICrashFileIO.h"

// The crash file access over POSIX files. Folders it creates get mode 0700,
// files it creates and files restricted to their owner 0600; removing a tree
// never follows a symbolic link out of it.
class CrashFileIOPosix : public ICrashFileIO {
public:
    bool listFolder(const std::string& folder, std::vector<std::string>* names) override;
    bool fileExists(const std::string& path) override;
    bool renameInFolder(const std::string& folder, const std::string& oldName, const std::string& newName) override;
    bool moveFile(const std::string& source, const std::string& target) override;
    bool copyFile(const std::string& source, const std::string& target) override;
    bool deleteFile(const std::string& path) override;
    bool removeFolder(const std::string& path) override;
    bool readFile(const std::string& path, std::string* data) override;
    bool writeFile(const std::string& path, const std::string& data) override;
    bool restrictToOwner(const std::string& path) override;
    bool getFileTime(const std::string& path, boost::posix_time::ptime* time) override;
    bool createFolder(const std::string& path) override;
    std::string joinPath(const std::string& folder, const std::string& name) override;
};
