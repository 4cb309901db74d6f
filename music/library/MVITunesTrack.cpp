/*
 * Builds a track from one dictionary of the export, or nothing when the entry is no audio file
 * with a usable id. create() tests the id, the location and the kind of track before it allocates
 * anything. Text fields that are missing become empty, and a missing or unreadable duration
 * becomes 0.
 */
#include "music/library/MVITunesTrack.h"

#include "toolkit/TextConversion.h"
#include "toolkit/WholeNumber.h"

#include <set>

namespace {

// A missing key and unknown text both count as false, so a track is taken as video only on a clear
// true.
bool isTrue(const MVITunesTrack::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end())
        return false;
    const std::string& text = it->second;
    return MovaroWinToolkit::EqualsIgnoringAsciiCase(text, "true") || text == "1" || text == "+1";
}

// A decimal number with an optional sign that fits an int; 0 for anything else.
int toMilliseconds(const std::string& text) {
    int value = 0;
    return MovaroWinToolkit::WholeNumber::parse(text, value) ? value : 0;
}

std::string valueOf(const MVITunesTrack::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? std::string() : it->second;
}

}  // namespace

bool MVITunesTrack::readsKey(const std::string& key) {
    // These are the keys create() looks up; a lookup added there needs its key here as well.
    static const std::set<std::string> kKeys{"Persistent ID", "Location", "Track Type", "Has Video", "Movie",
                                             "Name",          "Artist",   "Album",      "Total Time"};
    return kKeys.count(key) != 0;
}

std::unique_ptr<MVITunesTrack> MVITunesTrack::create(const Dictionary& dictionary) {
    const auto id = dictionary.find("Persistent ID");
    if (dictionary.empty() || id == dictionary.end() || id->second.empty() ||
        id->second.size() > kLongestPersistentId)
        return nullptr;

    const std::string location = valueOf(dictionary, "Location");
    // A missing "Track Type" reads as empty text, which differs from "File", so such an entry is
    // refused too.
    if (location.empty() || !MovaroWinToolkit::EqualsIgnoringAsciiCase(valueOf(dictionary, "Track Type"), "File") ||
        isTrue(dictionary, "Has Video") || isTrue(dictionary, "Movie"))
        return nullptr;

    std::unique_ptr<MVITunesTrack> track(new MVITunesTrack());
    track->persistentId = id->second;
    // The location is kept exactly as the export spells it; nothing is converted here.
    track->location_ = location;
    track->name_ = valueOf(dictionary, "Name");
    track->artist_ = valueOf(dictionary, "Artist");
    track->album_ = valueOf(dictionary, "Album");
    track->totalTime = toMilliseconds(valueOf(dictionary, "Total Time"));
    return track;
}
