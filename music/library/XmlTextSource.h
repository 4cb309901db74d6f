#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// An XML file as UTF-8 text, read a piece at a time on demand, whatever
// encoding the file declares by its byte-order mark, its first characters'
// zero bytes or its declaration (UTF-8, UTF-16, UTF-32, Latin-1). A NUL
// character ends the text, as it ends the text a C string parser reads.
class XmlTextSource {
public:
    // Reads from the open file, which stays the caller's.
    explicit XmlTextSource(std::FILE* file);
    ~XmlTextSource();
    XmlTextSource(const XmlTextSource&) = delete;
    XmlTextSource& operator=(const XmlTextSource&) = delete;

    // The character ahead by that many, or -1 past the end.
    int peek(size_t ahead = 0) {
        if (position_ + ahead < text_.size() || more(ahead))
            return static_cast<unsigned char>(text_[position_ + ahead]);
        return -1;
    }
    void skip(size_t count) { position_ += count; }

    // The text read and not yet taken; empty only at the end.
    const char* data() const { return text_.data() + position_; }
    size_t available() {
        if (position_ >= text_.size())
            more(0);
        return text_.size() - position_;
    }

    // Characters taken so far, in bytes of UTF-8.
    long long offset() const { return taken_ + static_cast<long long>(position_); }
    // The file could not be read to its end.
    bool failed() const { return failed_; }

private:
    class Decoder;

    bool more(size_t ahead);

    std::FILE* file_;
    std::vector<char> piece_;
    std::unique_ptr<Decoder> decoder_;
    std::string text_;
    size_t position_ = 0;
    long long taken_ = 0;
    bool first_ = true;
    bool ended_ = false;
    bool failed_ = false;
};
