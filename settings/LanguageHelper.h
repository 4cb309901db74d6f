#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Decides the language the client talks to its user and to the web pages in.
// Languages are Windows language identifiers (LANGID, primary language in the
// low 10 bits), regions Windows geographical location identifiers (GEOID).
//
// The three tables are built once from the region list, then only read:
// region to language (a region may have several candidates, in insertion
// order), language to locale code ("en_US" form) and language to country name.
class LanguageHelper {
public:
    // The given LANGID unless it is 0; for 0 (nothing chosen yet) the user's
    // region's language when supported, else the user's UI language when
    // supported, else 1033; the resolved choice is saved to the language
    // file and to "Language".
    static uint16_t GetSystemLanguageIfNotPreselected(uint16_t preselected);
    // Switches the calling thread to one of the nine UI languages.
    static void ApplyThreadUILanguage(uint16_t languageId);
    // The UI language a LANGID's pages and texts are chosen by; other values
    // come back unchanged.
    static uint16_t NormalizeLanguageId(uint16_t languageId);
    // The thread rules: always one of the nine UI languages.
    static uint16_t ThreadUILanguageFor(uint16_t languageId);
    // "en_US" for a LANGID the table does not know.
    static std::string GetLocaleName(uint16_t languageId);
    static std::string GetEnglishLocaleName();
    static uint16_t GetRegionalLanguage(uint16_t languageId);
    // 0 when the region is not in the table.
    static uint16_t FindLanguageForGeo(int32_t geoId);
    static std::vector<uint16_t> GetPreferredUILanguages();

    static const std::multimap<int32_t, uint16_t>& GeoToLanguage();
    static const std::map<uint16_t, std::string>& LanguageToLocale();
    static const std::map<uint16_t, std::wstring>& LanguageToCountry();

    static constexpr const char* DefaultLocaleName = "en_US";
};
