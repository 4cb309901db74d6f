#pragma once

#include <string>
#include <vector>

namespace platform {

// The newest item of an appcast feed, as the updater reads it.
struct UpdateFeed {
    std::string version;
    std::string title;
    std::string url;
    // The package's Ed25519 signature in Base64.
    std::string signature;

    // False when the text is not XML or names no version.
    static bool parse(const std::string& text, UpdateFeed* newest);
    // The signature's bytes; none when its Base64 is malformed.
    static std::vector<unsigned char> decodeSignature(const std::string& text);
};

}  // namespace platform
