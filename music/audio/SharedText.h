#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace Music {

// A text that never changes once made, and whose copies share its bytes once
// it is long. A track's texts go into every entry that names the track, and
// a damaged library can name one long text thousands of times: each entry
// then holds a pointer, not a copy. It reads as the std::string it holds.
class SharedText {
public:
    SharedText() = default;
    // Implicit, so that a text is taken wherever a string was.
    SharedText(std::string text);
    SharedText(const char* text);
    SharedText(const SharedText&) = default;
    SharedText& operator=(const SharedText&) = default;
    // A text moved from is empty, as a std::string moved from is, never a
    // share of nothing.
    SharedText(SharedText&& other) noexcept : text_(std::exchange(other.text_, std::string())) {}
    SharedText& operator=(SharedText&& other) noexcept {
        text_ = std::exchange(other.text_, std::string());
        return *this;
    }

    const std::string& str() const {
        const Shared* shared = std::get_if<Shared>(&text_);
        return shared ? **shared : std::get<std::string>(text_);
    }
    operator const std::string&() const { return str(); }

    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }

    friend bool operator==(const SharedText& a, const SharedText& b);

    // A text up to this long is held in place, as a std::string holds it:
    // its copies cost less than sharing would (most texts are this short),
    // and an entry's copy of it costs a bounded few bytes.
    static constexpr std::size_t kLongestCopied = 128;

private:
    using Shared = std::shared_ptr<const std::string>;

    std::variant<std::string, Shared> text_;
};

inline bool operator!=(const SharedText& a, const SharedText& b) { return !(a == b); }
inline bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
inline bool operator!=(const SharedText& a, const std::string& b) { return a.str() != b; }
inline bool operator==(const std::string& a, const SharedText& b) { return a == b.str(); }
inline bool operator!=(const std::string& a, const SharedText& b) { return a != b.str(); }
inline bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
inline bool operator!=(const SharedText& a, const char* b) { return a.str() != b; }
inline bool operator==(const char* a, const SharedText& b) { return a == b.str(); }
inline bool operator!=(const char* a, const SharedText& b) { return a != b.str(); }

inline std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
inline std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
inline std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }

inline std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

}  // namespace Music
