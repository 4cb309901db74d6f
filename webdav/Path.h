#pragma once

#include <string>

namespace WebDav {

// A remote path on the watch, always kept in normal form: a leading "/", no
// trailing "/" (except the root itself). The empty path means "no path" and is
// not the root. Inner "//", "." and ".." are kept as they are, so a path must
// never be mapped onto a local file.
class Path {
public:
    Path() = default;
    Path(const std::string& text);
    Path(const char* text);

    Path& operator=(const std::string& text);
    Path& operator=(const char* text);

    static Path root();

    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }

    bool isRoot() const;
    bool isEmptyOrRoot() const;
    std::string fileName() const;
    Path parent() const;
    Path append(const std::string& component) const;

    // The part of this path below the base, without the separator. Only whole
    // components count: "/personalX/a" is not below "/personal".
    std::string relativeTo(const Path& base) const;
    bool isBelow(const Path& base) const;

    // Resolves a reference against a base folder: an absolute reference
    // replaces the base, a relative one is appended to it.
    static Path join(const Path& base, const std::string& reference);

    bool operator==(const Path& other) const { return text_ == other.text_; }
    bool operator!=(const Path& other) const { return text_ != other.text_; }
    bool operator<(const Path& other) const { return text_ < other.text_; }

private:
    static std::string normalize(const std::string& text);

    std::string text_;
};

}  // namespace WebDav
