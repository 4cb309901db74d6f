/*
 * Length alone picks the form at construction, and comparison looks through either form to the
 * characters.
 */
#include "music/audio/SharedText.h"

#include <utility>

namespace Music {

SharedText::SharedText(std::string text) {
    // 128 bytes stay in place; 129 are moved into a shared string.
    if (text.size() > kLongestCopied)
        text_ = std::make_shared<const std::string>(std::move(text));
    else
        text_ = std::move(text);
}

SharedText::SharedText(const char* text) : SharedText(std::string(text)) {}

bool operator==(const SharedText& a, const SharedText& b) {
    // Null when the text is held in place.
    const auto* left = std::get_if<SharedText::Shared>(&a.text_);
    const auto* right = std::get_if<SharedText::Shared>(&b.text_);
    // Copies of one long text need not compare their bytes.
    if (left && right && *left == *right)
        return true;
    return a.str() == b.str();
}

}  // namespace Music
