#pragma once

#include <string>

class TavrinoConfig;

// Small secrets of the signed-in user kept between runs: the web pages'
// persistent values and the music feature's stored site data. The file
// "movaro_lumbra_store.xml" in the folder "MovaroLumbra" of the user's local
// application data has the configuration-file format; every value lives in
// the section "userStore", protected for the user (MovaroWinToolkit::
// ProtectString) and written as Base64. A value protected under another
// user's key, or damaged, reads as an empty text, like a missing key.
//
// A key is removed with TavrinoConfig::removeKey(key, UserStore::SectionName)
// on the store object.
class UserStore {
public:
    // The process-wide store object, created on the first call.
    static TavrinoConfig& instance();
    static TavrinoConfig& get() { return instance(); }

    // The store file; the bare file name when the folder cannot be made.
    static std::string filePath();

    // False for an empty key, a key that is not an XML name, or when the
    // value cannot be protected or the file cannot be written; the file is
    // then unchanged.
    static bool setProtectedValue(const std::string& key, TavrinoConfig& store, const std::string& value);
    static bool setProtectedValue(const std::string& key, const std::string& value);

    // The stored (protected) text; empty when absent.
    static std::string getValue(const std::string& key, TavrinoConfig& store);

    // The clear text; empty when absent or when it cannot be unprotected.
    static std::string getProtectedValue(const std::string& key, TavrinoConfig& store);
    static std::string getProtectedValue(const std::string& key);

    static constexpr const char* FolderName = "MovaroLumbra";
    static constexpr const char* FileName = "movaro_lumbra_store.xml";
    static constexpr const char* SectionName = "userStore";
};
