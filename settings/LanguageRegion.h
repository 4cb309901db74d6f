#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One region of the list the language tables are built from: the Windows
// geographical location identifier (GEOID), the language identifier (LANGID)
// of its main language, its locale code ("en_US" form) and its name.
struct LanguageRegion {
    int32_t geoId;
    uint16_t languageId;
    const char* localeCode;
    const wchar_t* countryName;
};

constexpr std::size_t LanguageRegionCount = 268;

// Constant data, so that it is ready before any static initialisation runs.
extern const std::array<LanguageRegion, LanguageRegionCount> LanguageRegionRows;
