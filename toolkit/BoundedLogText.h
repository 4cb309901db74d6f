#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace MV {

// The text of one log line, gathered piece by piece. What the line can show is
// kept and the rest only counted, so that a text of gigabytes costs the memory
// and the copying of its line, not its own.
class BoundedLogText {
public:
    // What a log line shows of one address, body or reply: far more than any
    // real one, while a page or a reply of megabytes stays out of the log.
    static constexpr std::size_t Limit = 64 * 1024;

    void append(std::string_view text);
    void append(std::size_t count, char c);

    // Whatever is appended from now on is only counted.
    bool full() const { return kept_.size() == Limit; }

    // The whole text when it has at most 64 KiB; otherwise its first bytes
    // and "... [N more bytes not logged]", 64 KiB in all, so that a text cut
    // once is never cut again.
    std::string text() const;

private:
    std::string kept_;
    std::size_t size_ = 0;
};

}  // namespace MV
