/*
 * Makes a playlist's data look like another computer's, with audio file names and an identifier
 * that begin with 0DD and a copied entry in the master list. Names are gathered with add() before
 * applied() rewrites them in a text.
 */
#include "tests/music/context/OtherComputersCopy.h"

namespace contexttest {

void OtherComputersNames::add(const std::string& fileName) {
    // For "ABCDEF.sbc" the stem ABCDEF becomes 0DDDEF, of the same length; stems under four
    // characters are passed over.
    if (fileName.size() > 7 && fileName.compare(fileName.size() - 4, 4, ".sbc") == 0)
        renamed_[fileName.substr(0, fileName.size() - 4)] = "0DD" + fileName.substr(3, fileName.size() - 7);
}

std::string OtherComputersNames::applied(std::string text) const {
    for (const auto& name : renamed_) {
        for (size_t at; (at = text.find(name.first)) != std::string::npos;)
            text.replace(at, name.first.size(), name.second);
    }
    return text;
}

std::string otherComputersIdentifier(const std::string& seed) {
    const std::string identifier = "0DD" + seed;
    // Filled up to 32 characters, so a seed may have 29 at most.
    return identifier + std::string(32 - identifier.size(), 'A');
}

Json::Value appendCopiedEntry(Json::Value& master, const std::string& fromEntry, const std::string& toFolder,
                              const std::string& identifier) {
    Json::Value& entries = master["playlist"]["track"];
    // Walks a copy, because append() changes the array itself; only the first match is copied.
    for (Json::Value entry : Json::Value(entries)) {
        if (entry["location"].isArray() && entry["location"][0].asString() == fromEntry) {
            entry["location"][0] = toFolder.substr(std::string("/personal/").size()) + "/playlist.jspf";
            entry["identifier"] = identifier;
            entries.append(entry);
            return entry;
        }
    }
    return Json::Value();
}

}  // namespace contexttest
