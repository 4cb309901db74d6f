#pragma once

#include <memory>
#include <string>

#include "diagnostics/BaseFileArchiver.h"

class ZipWriter;

// ZIP archives through ZipWriter.
class FileArchiverZip : public BaseFileArchiver {
public:
    FileArchiverZip();
    ~FileArchiverZip() override;

    std::unique_ptr<IFileArchiver> create(const std::string& path) override;
    // "zip".
    std::string getExtension() override;

protected:
    bool open(const std::string& path) override;
    bool doAddFile(const std::string& path) override;
    // Every entry is attempted; true only when all were added.
    bool doAddFolder(const std::string& path) override;
    bool doClose() override;

private:
    std::unique_ptr<ZipWriter> zip_;
};
