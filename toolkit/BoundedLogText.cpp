#include "toolkit/BoundedLogText.h"

#include <algorithm>

namespace MV {

namespace {

std::string cutMark(std::size_t left) {
    return "... [" + std::to_string(left) + " more bytes not logged]";
}

}  // namespace

void BoundedLogText::append(std::string_view text) {
    kept_.append(text.substr(0, Limit - kept_.size()));
    size_ += text.size();
}

void BoundedLogText::append(std::size_t count, char c) {
    kept_.append(std::min(count, Limit - kept_.size()), c);
    size_ += count;
}

std::string BoundedLogText::text() const {
    if (size_ <= Limit)
        return kept_;
    // The mark of the whole size is at least as long as the mark of what is
    // left, so the two together never pass the limit.
    const std::size_t shown = Limit - cutMark(size_).size();
    return kept_.substr(0, shown) + cutMark(size_ - shown);
}

}  // namespace MV
