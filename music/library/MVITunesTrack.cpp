#include "music/library/MVITunesTrack.h"

#include "toolkit/TextConversion.h"

#include <charconv>

namespace {

bool isTrue(const MVITunesTrack::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end())
        return false;
    const std::string& text = it->second;
    return MovaroWinToolkit::EqualsIgnoringAsciiCase(text, "true") || text == "1" || text == "+1";
}

// A decimal number with an optional sign that fits an int; 0 for anything else.
int toMilliseconds(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (begin == end || result.ec != std::errc() || result.ptr != end)
        return 0;
    return value;
}

std::string valueOf(const MVITunesTrack::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? std::string() : it->second;
}

}  // namespace

std::unique_ptr<MVITunesTrack> MVITunesTrack::create(const Dictionary& dictionary) {
    const auto id = dictionary.find("Persistent ID");
    if (dictionary.empty() || id == dictionary.end())
        return nullptr;

    const std::string location = valueOf(dictionary, "Location");
    if (location.empty() || !MovaroWinToolkit::EqualsIgnoringAsciiCase(valueOf(dictionary, "Track Type"), "File") ||
        isTrue(dictionary, "Has Video") || isTrue(dictionary, "Movie"))
        return nullptr;

    std::unique_ptr<MVITunesTrack> track(new MVITunesTrack());
    track->persistentId = id->second;
    track->location_ = location;
    track->name_ = valueOf(dictionary, "Name");
    track->artist_ = valueOf(dictionary, "Artist");
    track->album_ = valueOf(dictionary, "Album");
    track->totalTime = toMilliseconds(valueOf(dictionary, "Total Time"));
    return track;
}
