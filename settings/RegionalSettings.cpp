#include "settings/RegionalSettings.h"

#include <optional>
#include <set>

#include "platform/UserLocale.h"
#include "settings/LanguageHelper.h"
#include "settings/LanguageRegion.h"

namespace {

constexpr uint16_t EnglishLanguage = 1033;

// Empty until this thread sets a language. A stored 0 counts as set and is returned as 0, without
// a fallback to the user's language.
thread_local std::optional<uint16_t> threadLanguage;

struct LocaleParts {
    std::string language;
    std::string country;
};

LocaleParts splitLocale(const std::string& locale) {
    // Cut before splitting, so that de_DE.UTF-8@euro leaves de_DE; with neither mark present, npos
    // keeps the whole name.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    std::string::size_type separator = name.find_first_of("_-");
    LocaleParts parts;
    parts.language = name.substr(0, separator);
    if (separator != std::string::npos)
        parts.country = name.substr(separator + 1);
    for (char& c : parts.language)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (char& c : parts.country)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return parts;
}

// A row whose language is the low bits of its own GEOID names no language.
bool hasOwnLanguage(const LanguageRegion& row) {
    return row.languageId != static_cast<uint16_t>(row.geoId & 0xFFFF);
}

bool isRealLanguage(uint16_t languageId) {
    static const std::set<uint16_t> standIns = [] {
        std::set<uint16_t> numbers;
        for (const LanguageRegion& row : LanguageRegionRows) {
            if (!hasOwnLanguage(row))
                numbers.insert(row.languageId);
        }
        return numbers;
    }();
    return standIns.count(languageId) == 0;
}

}  // namespace

uint16_t RegionalSettings::languageIdForLocale(const std::string& locale) {
    LocaleParts parts = splitLocale(locale);
    if (parts.language.empty())
        return 0;
    const auto& locales = LanguageHelper::LanguageToLocale();
    const std::string exact = parts.language + "_" + parts.country;
    std::optional<uint16_t> firstOfLanguage;
    for (const auto& [languageId, code] : locales) {
        if (!isRealLanguage(languageId))
            continue;
        if (code == exact)
            return languageId;
        // The underscore belongs to the prefix, so that fi does not match a code starting with
        // fil_.
        if (!firstOfLanguage && code.compare(0, parts.language.size() + 1, parts.language + "_") == 0)
            firstOfLanguage = languageId;
    }
    if (!firstOfLanguage)
        return 0;
    // The language's main variant (sublanguage 1), when the table has it.
    uint16_t main = static_cast<uint16_t>(0x400 | (*firstOfLanguage & 0x3FF));
    auto found = locales.find(main);
    // Austrian German, 3079 (0x0C07), leads to 0x0407, which is 1031. The prefix is checked again
    // because languages can share the low ten bits: Serbian 0x081A would lead to 0x041A, which is
    // Croatian.
    if (found != locales.end() && found->second.compare(0, parts.language.size() + 1, parts.language + "_") == 0)
        return main;
    return *firstOfLanguage;
}

int32_t RegionalSettings::geoIdForLocale(const std::string& locale) {
    LocaleParts parts = splitLocale(locale);
    if (parts.country.empty())
        return GeoNotAvailable;
    const std::string suffix = "_" + parts.country;
    auto matches = [&suffix](const LanguageRegion& row) {
        std::string code = row.localeCode;
        return code.size() > suffix.size() && code.compare(code.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // Regions with a language of their own first: the rows without one carry
    // a stand-in code.
    for (const LanguageRegion& row : LanguageRegionRows) {
        if (hasOwnLanguage(row) && matches(row))
            return row.geoId;
    }
    for (const LanguageRegion& row : LanguageRegionRows) {
        if (matches(row))
            return row.geoId;
    }
    return GeoNotAvailable;
}

int32_t RegionalSettings::userGeoId() {
    return geoIdForLocale(platform::UserLocale::region());
}

uint16_t RegionalSettings::userDefaultUILanguage() {
    uint16_t languageId = languageIdForLocale(platform::UserLocale::messages());
    return languageId ? languageId : EnglishLanguage;
}

// Keeps the order of the user's list, repeats included; the result is empty when no entry is
// known.
std::vector<uint16_t> RegionalSettings::userPreferredUILanguages() {
    std::vector<uint16_t> languages;
    for (const std::string& entry : platform::UserLocale::preferredLanguages()) {
        uint16_t languageId = languageIdForLocale(entry);
        if (languageId)
            languages.push_back(languageId);
    }
    return languages;
}

void RegionalSettings::setThreadUILanguage(uint16_t languageId) {
    threadLanguage = languageId;
}

uint16_t RegionalSettings::threadUILanguage() {
    return threadLanguage ? *threadLanguage : userDefaultUILanguage();
}
