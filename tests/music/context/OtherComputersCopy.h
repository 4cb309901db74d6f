#pragma once

#include <json/value.h>

#include <map>
#include <string>

namespace contexttest {

// The names another computer gives the files of its copy of a playlist: its
// audio files are named after its own sources, so each audio file of this
// computer's copy has a name of the other's.
class OtherComputersNames {
public:
    // Notes a file of this computer's copy by its name; only audio files
    // are named anew.
    void add(const std::string& fileName);
    // The text with each noted file's name given the other computer's.
    std::string applied(std::string text) const;

private:
    std::map<std::string, std::string> renamed_;
};

// A playlist identifier of the other computer's, made from the seed.
std::string otherComputersIdentifier(const std::string& seed);

// Appends to the master playlist a copy of the entry located at fromEntry,
// located at the copy's playlist file in toFolder (below the music root) and
// bearing the identifier. The entry appended; null when the master has no
// entry at fromEntry.
Json::Value appendCopiedEntry(Json::Value& master, const std::string& fromEntry, const std::string& toFolder,
                              const std::string& identifier);

}  // namespace contexttest
