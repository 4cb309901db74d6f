#pragma once

#include "diagnostics/ICrashFileIO.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// An in-memory file system for the crash-dump store: files and folders with
// settable creation times, failures injected per operation and path, and a
// log of the calls.
class FakeCrashFileIO : public ICrashFileIO {
public:
    FakeCrashFileIO();

    void addFolder(const std::string& path);
    void addFile(const std::string& path, const std::string& data,
                 boost::posix_time::ptime created = boost::posix_time::microsec_clock::universal_time());
    bool has(const std::string& path);
    std::string content(const std::string& path);
    // Makes the operation ("listFolder", "renameInFolder", "deleteFile", ...)
    // fail for the path (the first path argument).
    void failOn(const std::string& operation, const std::string& path);
    // The paths the operation was called with, in order.
    std::vector<std::string> calls(const std::string& operation);
    // Every path below the folder, sorted.
    std::vector<std::string> tree(const std::string& folder);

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

private:
    struct Node {
        bool folder = false;
        std::string data;
        boost::posix_time::ptime created;
    };

    // Logs the call; false when a failure is injected for it.
    bool enter(const std::string& operation, const std::string& path);
    bool parentExists(const std::string& path);
    bool moveLocked(const std::string& source, const std::string& target);
    bool removeLocked(const std::string& path);

    std::recursive_mutex mutex_;
    std::map<std::string, Node> nodes_;
    std::set<std::pair<std::string, std::string>> failures_;
    std::vector<std::pair<std::string, std::string>> calls_;
};
