/*
 * Turns the bytes of a configuration file into a parsed document with a state that says how far it
 * can be relied on. ConfigFileReader::read has readInto fetch the bytes and their identity, and
 * readInto passes non-empty content to parse, which may try a second time without NUL bytes.
 * Whatever the state, read ends by making sure there is a root element, so callers can look up
 * keys without a null check.
 */
#include "settings/ConfigFileReader.h"

#include <algorithm>
#include <iterator>

#include "settings/TavrinoConfig.h"

namespace {

// Whether the XML reader takes the bytes for an 8-bit encoding (UTF-8, or a
// declared single-byte one): it detects UTF-16 and UTF-32 from a byte-order
// mark or from NUL bytes among the first four.
bool readAsEightBit(const std::string& bytes) {
    const auto head = bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 4));
    if (std::find(bytes.begin(), head, '\0') != head)
        return false;
    // Two bytes are enough for the marks: little-endian UTF-32 also starts with FF FE, and
    // big-endian UTF-32 starts with NUL bytes, which the search above has found.
    const std::string start = bytes.substr(0, 2);
    return start != "\xFE\xFF" && start != "\xFF\xFE";
}

std::string parseFailure(const pugi::xml_parse_result& parsed) {
    return std::string("it cannot be parsed: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
}

// The XML reader ends the document at a NUL byte, so one NUL in a valid file
// hides everything after it; a file of an 8-bit encoding is read again
// without them.
void parse(const std::string& bytes, ConfigFileReading& reading) {
    // load_buffer parses a private copy, so the document does not depend on the caller's string
    // afterwards.
    const pugi::xml_parse_result parsed = reading.document.load_buffer(bytes.data(), bytes.size());
    if (parsed)
        return;
    // A failed parse can leave the nodes built before the error; they must go, or a later save
    // would write half a document as if it were whole.
    reading.document.reset();
    reading.state = ConfigFileReading::State::Failed;
    if (parsed.status == pugi::status_out_of_memory) {
        reading.failure = "it cannot be read: not enough memory";
        return;
    }
    if (parsed.status == pugi::status_io_error || parsed.status == pugi::status_internal_error) {
        reading.failure = std::string("it cannot be read: ") + parsed.description();
        return;
    }
    // From here the content itself is at fault. Damaged and this first message stand unless the
    // second attempt succeeds or runs out of memory.
    reading.state = ConfigFileReading::State::Damaged;
    reading.failure = parseFailure(parsed);
    const auto nuls = std::count(bytes.begin(), bytes.end(), '\0');
    if (nuls == 0 || !readAsEightBit(bytes))
        return;
    std::string kept;
    kept.reserve(bytes.size() - static_cast<std::size_t>(nuls));
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(kept), [](char c) { return c != '\0'; });
    const pugi::xml_parse_result again = reading.document.load_buffer(kept.data(), kept.size());
    if (again) {
        reading.state = ConfigFileReading::State::Recovered;
        reading.failure = "it holds " + std::to_string(nuls) + " NUL byte" + (nuls == 1 ? "" : "s") +
                          ", which no XML document may hold, and is read without them";
        return;
    }
    // Running out of memory says nothing about the content, so it turns Damaged into Failed; a
    // second syntax error keeps the message of the first.
    reading.document.reset();
    if (again.status == pugi::status_out_of_memory) {
        reading.state = ConfigFileReading::State::Failed;
        reading.failure = "it cannot be read: not enough memory";
    }
}

void readInto(const std::string& path, ConfigFileReading& reading) {
    using State = ConfigFileReading::State;
    platform::StoreFileBytes found = platform::StoreFile::read(path, ConfigFileReader::MaxFileSize, "configuration file");
    // Copied before the outcome is looked at, so that a failed reading also carries what is known
    // of the file.
    reading.identified = found.identified;
    reading.identity = found.identity;
    reading.recentlyChanged = found.recentlyChanged;
    if (found.outcome == platform::StoreFileBytes::Outcome::Failed) {
        reading.state = State::Failed;
        reading.failure = found.failure;
        return;
    }
    if (found.bytes.empty()) {
        reading.state = State::Missing;
        return;
    }
    // Set before parsing, because parse changes the state only when the first attempt fails.
    reading.state = State::Loaded;
    parse(found.bytes, reading);
}

}  // namespace

std::unique_ptr<ConfigFileReading> ConfigFileReader::read(const std::string& path) {
    auto reading = std::make_unique<ConfigFileReading>();
    readInto(path, *reading);
    reading->root = reading->document.child(TavrinoConfig::RootName);
    // Missing, Damaged and Failed readings have an empty document at this point and get their root
    // here.
    if (!reading->root)
        reading->root = reading->document.append_child(TavrinoConfig::RootName);
    return reading;
}

bool ConfigFileReader::identify(const std::string& path, ConfigFileIdentity& identity) {
    return platform::StoreFile::identify(path, identity);
}
