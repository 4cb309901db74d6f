#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
}  // namespace pugi

// Reader and writer of one small XML key/value file: the configuration file
// the client shares with the sync service, and the user store. The document's
// root is "tavrinoConfig"; a key is an element whose text is its attribute
// "value", directly under the root or under a section element of the root.
//
// Every operation takes the named mutex "tavrino_conf_mut" (shared by both
// files and by the sync service). A getter answers from the process's last
// reading of the file while the file is unchanged (ConfigFileCache); a change
// reads the file afresh, does its one change and saves the whole document
// (ConfigFileWriter): what other writers put in the file survives. One object
// may serve several threads.
//
// A missing or empty file reads as an empty document. A file that cannot be
// read (no permission, a folder, a named pipe or a link loop in its place,
// larger than ConfigFileReader::MaxFileSize, a read error, no memory), or
// whose lock cannot be taken, is left as it is: getters answer absent and
// every change fails. A file that cannot
// be parsed reads as empty, and the first change keeps it beside the new
// document ("<name>.corrupt"); one that parses once its NUL bytes are left
// out reads as that, and the first change keeps it the same way. Each of
// these states of a file is logged once, when an operation first meets it;
// any other failed change logs why. Keys and sections must be XML names (a
// letter or "_" first, then letters, digits, ".", "-", "_"); a change to any
// other name is refused, so that no caller can break the file or plant other
// elements.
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
    enum class Edit { Changed, Unchanged, NoMemory };

    static pugi::xml_node selectSection(pugi::xml_node root, const std::string& section, bool create);
    // Reads the file afresh, edits the document's root and saves it when the
    // edit changed it; true when it was saved. Logs why it was not.
    bool change(const char* operation, const std::string& key, const std::function<Edit(pugi::xml_node)>& edit);

    std::string filePath_;
};
