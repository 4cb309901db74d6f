#pragma once

#include <string>

#include "diagnostics/IFileArchiver.h"

// The archive's path and open state over the format's operations: nothing
// reaches the format unless the archive is open.
class BaseFileArchiver : public IFileArchiver {
public:
    bool addFile(const std::string& path) override;
    bool addFolder(const std::string& path) override;
    bool close() override;

protected:
    virtual bool open(const std::string& path) = 0;
    virtual bool doAddFile(const std::string& path) = 0;
    virtual bool doAddFolder(const std::string& path) = 0;
    virtual bool doClose() = 0;

    // Records the path of a freshly opened archive.
    void markOpen(const std::string& path);

    // A path split into its folder and its last component, one trailing "/"
    // ignored; false when either part is empty.
    static bool splitPath(const std::string& path, std::string& folder, std::string& name);

private:
    std::string path_;
    bool open_ = false;
};
