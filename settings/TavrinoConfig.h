#pragma once

#include <optional>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

// Reader and writer of one small XML key/value file: the configuration file
// the client shares with the sync service, and the user store. The document's
// root is "tavrinoConfig"; a key is an element whose text is its attribute
// "value", directly under the root or under a section element of the root.
//
// Every operation takes the named mutex "tavrino_conf_mut" (shared by both
// files and by the sync service), loads the file afresh, does its one read or
// change and, for a change, saves the whole document: what other writers put
// in the file survives. Nothing is cached between operations, so one object
// may serve several threads.
//
// Saving writes a temporary file beside the target and renames it over the
// target, so a reader or a crash never meets half a file. A file that exists
// but cannot be parsed is moved aside ("<name>.corrupt", never over an older
// one) before the first change writes a fresh document; a file that cannot
// be read at all (no memory, a read error, a folder in its place) is left as
// it is, and the change fails. A change that fails logs why. Keys and sections
// must be XML names (a letter or "_" first, then letters, digits, ".", "-",
// "_"); a change to any other name is refused, so that no caller can break
// the file or plant other elements.
class TavrinoConfig {
public:
    explicit TavrinoConfig(const std::string& filePath);
    ~TavrinoConfig();

    TavrinoConfig(const TavrinoConfig&) = delete;
    TavrinoConfig& operator=(const TavrinoConfig&) = delete;

    // An empty section, or one named like the root, is the root. A reader
    // whose section does not exist looks among the root's children instead.
    std::optional<std::string> getString(const std::string& key, const std::string& section = std::string());
    // strtol's reading: leading blanks and a sign accepted, digits up to the
    // first other character, 0 without digits, saturated at the int range.
    std::optional<int> getInt(const std::string& key, const std::string& section = std::string());
    // True when the text starts with one of "1tTyY".
    std::optional<bool> getBool(const std::string& key, const std::string& section = std::string());

    // Creates the section and the key as needed; true when the file was saved.
    bool setString(const std::string& key, const std::string& value, const std::string& section = std::string());
    // True when the key existed and the file was saved without it; a missing
    // key leaves the file untouched.
    bool removeKey(const std::string& key, const std::string& section = std::string());

    const std::string& filePath() const { return filePath_; }

    static bool isValidName(const std::string& name);

    static constexpr const char* MutexName = "tavrino_conf_mut";
    static constexpr const char* RootName = "tavrinoConfig";
    static constexpr const char* ValueAttributeName = "value";

private:
    // Unreadable: the content is no document; Failed: the read itself
    // failed, which says nothing of the content.
    enum class LoadResult { Loaded, Missing, Unreadable, Failed };

    // Sets failure to why the read failed.
    LoadResult load(pugi::xml_document& document, pugi::xml_node& root, std::string& failure) const;
    static pugi::xml_node selectSection(pugi::xml_node root, const std::string& section, bool create);
    // Why the document was not saved; empty when it was.
    std::string save(const pugi::xml_document& document) const;
    // Renames an unreadable file out of the way; the new name, or empty.
    std::string moveAside() const;

    std::string filePath_;
};
