#pragma once

#include "toolkit/InputStream.h"

#include <cstddef>
#include <string>

namespace testsupport {

// A stream over bytes in memory, handed out in pieces of at most chunk bytes;
// it fails (-1) once failAt bytes were delivered, when failAt is not negative.
class MemoryStream : public MV::InputStream {
public:
    explicit MemoryStream(std::string bytes, int chunk = 65536, long long failAt = -1);

    bool open() override;
    void close() override;
    int read(char* buffer, int size) override;
    int position() override { return static_cast<int>(position_); }

    int opens() const { return opens_; }
    int closes() const { return closes_; }

private:
    std::string bytes_;
    int chunk_;
    long long failAt_;
    std::size_t position_ = 0;
    int opens_ = 0;
    int closes_ = 0;
};

// A stream that never ends: zero bytes as long as it is read.
class EndlessStream : public MV::InputStream {
public:
    bool open() override { return true; }
    void close() override {}
    int read(char* buffer, int size) override;
    int position() override { return 0; }
};

}  // namespace testsupport
