#pragma once

#include <cstdio>
#include <map>
#include <string>

// Reads a registry export (".reg" file) into keys and their values, as text.
//
// The file's encoding comes from its byte-order mark: UTF-16LE or UTF-8, and
// UTF-8 without one. Lines are read in pieces of at most 2047 characters, so a
// longer line is handled as several lines. "[name]" opens a key; a line with
// exactly one "=" is a value of the open key, its name and text each losing a
// pair of enclosing double quotes. Everything else is ignored, and so is a key
// that collects no values. A key or value that occurs again keeps its first
// values. Texts stay as written: typed values and escapes are not decoded.
class RegFileReader {
public:
    RegFileReader() = default;
    RegFileReader(const RegFileReader&) = delete;
    RegFileReader& operator=(const RegFileReader&) = delete;
    ~RegFileReader();

    // False for an empty path or a file that cannot be opened.
    bool load(const std::string& path);
    // False for an empty name or a key that the file does not hold.
    bool selectKey(const std::wstring& keyName);
    // False without a selected key, for an empty name or a value the selected
    // key does not hold.
    bool getValue(const std::wstring& valueName, std::wstring& text) const;
    void close();

private:
    using Values = std::map<std::wstring, std::wstring>;

    bool open(const std::string& path);
    std::wstring readText();
    void storeKey(const std::wstring& keyName, const Values& values);

    FILE* file_ = nullptr;
    std::string path_;
    std::wstring currentKey_;
    std::map<std::wstring, Values> keys_;
};
