#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The user's region and languages as the program asks the system for them,
// from the locale names of the session (platform::UserLocale):
// - the region (a Windows GEOID) from the country of LC_ALL, else LC_ADDRESS,
//   else LANG, found among the locale codes of the region table;
// - the UI language (a Windows LANGID) from LC_ALL, else LC_MESSAGES, else
//   LANG;
// - the preferred UI languages from LANGUAGE (a ":"-separated list), else the
//   UI language alone.
// Locale names are read in the form language_COUNTRY, with an encoding after
// "." and a modifier after "@" ignored; "-" may stand for "_".
//
// The thread's UI language is what the program's own texts are looked up in;
// a thread that never set one uses the user's UI language.
class RegionalSettings {
public:
    // What userGeoId() answers when the environment names no known region.
    static constexpr int32_t GeoNotAvailable = -1;

    static int32_t userGeoId();
    // 1033 when the environment names no known language.
    static uint16_t userDefaultUILanguage();
    // Unknown languages are left out.
    static std::vector<uint16_t> userPreferredUILanguages();

    static void setThreadUILanguage(uint16_t languageId);
    static uint16_t threadUILanguage();

    // The LANGID of a locale name: the exact language and country when the
    // table knows them, else the language's main variant; 0 when unknown.
    static uint16_t languageIdForLocale(const std::string& locale);
    // The GEOID of a locale name's country; GeoNotAvailable when unknown.
    static int32_t geoIdForLocale(const std::string& locale);
};
