#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace testsupport {

// Adds up the bytes that many holders hold, each part once however many
// hold it: a copy in each holder counts each time, what they share counts
// once. What is counted must outlive the count, so that no address counted
// is reused.
class HeldBytes {
public:
    // Counts only the texts longer than that: a count of the texts that are
    // never to be copied into each of many holders.
    explicit HeldBytes(std::size_t textsLongerThan = 0) : textsLongerThan_(textsLongerThan) {}

    // An object of that many bytes; false, counting nothing, when it was
    // counted already.
    bool object(const void* object, std::size_t bytes) {
        if (!once(object))
            return false;
        bytes_ += bytes;
        return true;
    }

    // Bytes held in place: an array's slots, say.
    void add(std::size_t bytes) { bytes_ += bytes; }

    // A text that a holder of holderBytes at holder reaches: its string
    // counts when it lies outside the holder (a string the holder shares),
    // and its characters when they lie outside the string (not in place).
    void text(const std::string& text, const void* holder, std::size_t holderBytes) {
        if (textsLongerThan_ > 0 && text.size() <= textsLongerThan_)
            return;
        if (!inside(&text, holder, holderBytes))
            object(&text, sizeof(text));
        if (!inside(text.data(), &text, sizeof(text)))
            object(text.data(), text.capacity() + 1);
    }
    void text(const std::string& text) { this->text(text, &text, sizeof(text)); }

    std::size_t bytes() const { return bytes_; }

private:
    static bool inside(const void* part, const void* object, std::size_t bytes) {
        const auto at = reinterpret_cast<std::uintptr_t>(part);
        const auto start = reinterpret_cast<std::uintptr_t>(object);
        return at >= start && at < start + bytes;
    }

    bool once(const void* object) { return seen_.insert(reinterpret_cast<std::uintptr_t>(object)).second; }

    const std::size_t textsLongerThan_;
    std::set<std::uintptr_t> seen_;
    std::size_t bytes_ = 0;
};

}  // namespace testsupport
