/*
 * Reads an appcast feed into the entry with the highest version and decodes that entry's signature
 * text into bytes. Items are compared through Updater::compareVersions(), so their order in the
 * feed does not matter.
 */
#include "platform/UpdateFeed.h"

#include "platform/Updater.h"

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace platform {

bool UpdateFeed::parse(const std::string& text, UpdateFeed* newest) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        return false;
    // found also guards the comparison below: until an item has been taken, *newest holds whatever
    // the caller left there. When none is taken, it stays untouched.
    bool found = false;
    for (pugi::xml_node item : document.child("rss").child("channel").children("item")) {
        pugi::xml_node enclosure = item.child("enclosure");
        // pugixml gives empty text for a missing node or attribute, so an item without an
        // enclosure needs no test of its own.
        std::string version = enclosure.attribute("sparkle:version").value();
        if (version.empty())
            version = item.child_value("sparkle:version");
        // An equal version does not replace the earlier item.
        if (version.empty() || (found && Updater::compareVersions(version, newest->version) <= 0))
            continue;
        *newest = UpdateFeed{version, item.child_value("title"), enclosure.attribute("url").value(),
                             enclosure.attribute("sparkle:edSignature").value()};
        found = true;
    }
    return found;
}

std::vector<unsigned char> UpdateFeed::decodeSignature(const std::string& text) {
    std::string clean;
    std::copy_if(text.begin(), text.end(), std::back_inserter(clean),
                 [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    if (clean.empty() || clean.size() % 4 != 0)
        return {};
    std::vector<unsigned char> bytes(clean.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                       static_cast<int>(clean.size()));
    if (length < 0)
        return {};
    // EVP_DecodeBlock() counts the padding as zero bytes: 88 characters that end in "==" decode to
    // 66, of which 64 are real.
    size_t padding = 0;
    for (auto it = clean.rbegin(); it != clean.rend() && *it == '='; ++it)
        ++padding;
    // Base64 pads its last group with at most two signs; more stand for bytes
    // that were never there.
    if (padding > 2 || padding > static_cast<size_t>(length))
        return {};
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

}  // namespace platform
