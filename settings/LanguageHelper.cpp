/*
 * Maps between regions, language identifiers and locale codes, and picks the client's language
 * from them. Three tables, each built on first use from LanguageRegionRows plus a few extra rows,
 * serve the lookups. GetSystemLanguageIfNotPreselected joins the parts: it takes one candidate
 * from the user's region and one from the UI language, accepts the first that is supported, and
 * saves the result. NormalizeLanguageId and ThreadUILanguageFor share the rules below but treat
 * identifiers without a rule differently.
 */
#include "settings/LanguageHelper.h"

#include <algorithm>
#include <initializer_list>

#include "settings/LanguageRegion.h"
#include "settings/RegionalSettings.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"

namespace {

constexpr uint16_t English = 1033;
constexpr uint16_t SpanishModern = 3082;
constexpr uint16_t SpanishSpain = 1034;
constexpr int32_t GeoAustralia = 12;
constexpr int32_t GeoNewZealand = 183;
constexpr int32_t GeoUnitedKingdom = 242;

// Maps each listed identifier to one result. The match is on the whole number, not on the primary
// language: 1134 gives 1031 although their low ten bits differ (110 and 7).
struct Rule {
    std::initializer_list<uint16_t> values;
    uint16_t result;
};

// Numbers below 1024 are the GEOIDs that regions without a language of
// their own carry as their language.
const Rule ChineseSimplified{{2052, 5124}, 2052};
const Rule Spanish{{1034, 11274, 16394, 13322, 9226, 5130, 7178, 12298, 17418, 4106, 18442, 2058, 19466, 6154,
                    15370, 10250, 20490, 14346, 8202, 69},
                   3082};
const Rule German{{1031, 3079, 5127, 1134}, 1031};
const Rule French{{1036, 2060, 38, 41, 43, 50, 11276, 119, 15372, 13324, 6156, 232, 8204, 10252, 87, 100, 149,
                   321, 330, 1130, 1143, 245, 4108, 3084},
                  1036};
const Rule EnglishVariants{{10249, 4105, 15369, 1037, 8201, 13321, 18441, 7177, 12297, 11273}, 1033};
const Rule Italian{{2064}, 1040};

bool matches(const Rule& rule, uint16_t languageId) {
    return std::find(rule.values.begin(), rule.values.end(), languageId) != rule.values.end();
}

bool contains(const std::vector<uint16_t>& list, uint16_t languageId) {
    return std::find(list.begin(), list.end(), languageId) != list.end();
}

void saveLanguage(uint16_t languageId) {
    Settings& settings = Settings::instance();
    settings.saveLanguageToConfigFile(languageId);
    settings.writeRegistryDWORD(Settings::LanguageValue, languageId);
}

}  // namespace

const std::multimap<int32_t, uint16_t>& LanguageHelper::GeoToLanguage() {
    static const std::multimap<int32_t, uint16_t> table = [] {
        std::multimap<int32_t, uint16_t> built;
        // A multimap keeps rows with equal keys in insertion order, so the extra rows for 223 and
        // 39 come after those of the region list, and the earliest row is the default in
        // FindLanguageForGeo.
        for (const LanguageRegion& row : LanguageRegionRows)
            built.emplace(row.geoId, row.languageId);
        built.emplace(223, 2064);
        built.emplace(39, 3084);
        return built;
    }();
    return table;
}

const std::map<uint16_t, std::string>& LanguageHelper::LanguageToLocale() {
    static const std::map<uint16_t, std::string> table = [] {
        std::map<uint16_t, std::string> built;
        // emplace does not replace an existing key: when several regions share a language, the
        // first row decides the locale code, and the rows added below count only if the list lacks
        // them.
        for (const LanguageRegion& row : LanguageRegionRows)
            built.emplace(row.languageId, row.localeCode);
        built.emplace(2055, "de_CH");
        built.emplace(2064, "it_CH");
        built.emplace(3084, "fr_CA");
        return built;
    }();
    return table;
}

const std::map<uint16_t, std::wstring>& LanguageHelper::LanguageToCountry() {
    static const std::map<uint16_t, std::wstring> table = [] {
        std::map<uint16_t, std::wstring> built;
        // Here too the first region listed for a language gives its country name.
        for (const LanguageRegion& row : LanguageRegionRows)
            built.emplace(row.languageId, row.countryName);
        built.emplace(2055, L"Switzerland");
        built.emplace(2064, L"Svizzera");
        built.emplace(3084, L"Canada (français)");
        return built;
    }();
    return table;
}

uint16_t LanguageHelper::GetSystemLanguageIfNotPreselected(uint16_t preselected) {
    if (preselected != 0)
        return preselected;
    const char* function = "LanguageHelper::GetSystemLanguageIfNotPreselected";
    logInfoFormat("%s: preselected language = 0", function);

    Settings& settings = Settings::instance();
    std::vector<uint16_t> supported = settings.getSupportedLanguages();
    if (supported.empty())
        supported = Settings::getDefaultSupportedLanguages();
    uint16_t region = FindLanguageForGeo(RegionalSettings::userGeoId());
    // This can be a regional variant: with UI language 1033 in region 242 it is 2057. If 2057 is
    // not supported and the region's language is not either, the choice falls back to 1033.
    uint16_t user = GetRegionalLanguage(RegionalSettings::userDefaultUILanguage());
    logInfoFormat("%s: user region ID = %d", function, region);
    logInfoFormat("%s: user language ID = %d", function, user);

    uint16_t chosen = English;
    if (contains(supported, region))
        chosen = region;
    else if (contains(supported, user))
        chosen = user;
    // The fallback is saved like a real match, so the stored language is then no longer 0.
    saveLanguage(chosen);
    return chosen;
}

uint16_t LanguageHelper::FindLanguageForGeo(int32_t geoId) {
    auto [first, last] = GeoToLanguage().equal_range(geoId);
    if (first == last)
        return 0;
    if (std::next(first) == last)
        return first->second;
    // The outer loop follows the user's order of preference, so an earlier preference wins over an
    // earlier table row. Only primary languages are compared: 1040 matches a candidate 2064, as
    // both have 16 in their low ten bits.
    for (uint16_t preferred : GetPreferredUILanguages()) {
        for (auto candidate = first; candidate != last; ++candidate) {
            if ((candidate->second & 0x3FF) == (preferred & 0x3FF))
                return candidate->second;
        }
    }
    // None of the user's languages is spoken for in this region's rows, so the first row stands.
    return first->second;
}

std::vector<uint16_t> LanguageHelper::GetPreferredUILanguages() {
    return RegionalSettings::userPreferredUILanguages();
}

uint16_t LanguageHelper::GetRegionalLanguage(uint16_t languageId) {
    // Only plain 1033 is refined by region; an identifier that already names a variant, such as
    // 2057, goes on to the table check.
    if (languageId == English) {
        switch (RegionalSettings::userGeoId()) {
        case GeoAustralia: return 3081;
        case GeoNewZealand: return 5129;
        case GeoUnitedKingdom: return 2057;
        default: return English;
        }
    }
    // The opposite direction to NormalizeLanguageId, which turns 1034 into 3082.
    if (languageId == SpanishModern)
        return SpanishSpain;
    return LanguageToLocale().count(languageId) ? languageId : English;
}

std::string LanguageHelper::GetEnglishLocaleName() {
    switch (RegionalSettings::userGeoId()) {
    case GeoAustralia: return "en_AU";
    case GeoNewZealand: return "en_NZ";
    case GeoUnitedKingdom: return "en_GB";
    default: return "en_US";
    }
}

std::string LanguageHelper::GetLocaleName(uint16_t languageId) {
    // The region decides for 1033, not the table: in region 242 the result is "en_GB".
    if (languageId == English)
        return GetEnglishLocaleName();
    if (languageId == SpanishModern)
        languageId = SpanishSpain;
    auto found = LanguageToLocale().find(languageId);
    return found != LanguageToLocale().end() ? found->second : std::string(DefaultLocaleName);
}

uint16_t LanguageHelper::NormalizeLanguageId(uint16_t languageId) {
    // 2058 becomes 3082 and 4105 becomes 1033, while 1041 is in no rule and comes back as it is.
    for (const Rule* rule : {&ChineseSimplified, &Spanish, &German, &French, &EnglishVariants, &Italian}) {
        if (matches(*rule, languageId))
            return rule->result;
    }
    return languageId;
}

uint16_t LanguageHelper::ThreadUILanguageFor(uint16_t languageId) {
    // Italian is left out because the switch below has to name 1040 anyway: no rule lists it, and
    // the default would make it English.
    for (const Rule* rule : {&ChineseSimplified, &Spanish, &German, &French, &EnglishVariants}) {
        if (matches(*rule, languageId))
            return rule->result;
    }
    // Reached by identifiers no rule lists. A UI language missing from these cases would be shown
    // in English.
    switch (languageId) {
    case 2080: return English;
    // 3082 is itself a UI language: it stays, as every other one does.
    case SpanishModern:
    case 1042:
    case 1041:
    case 1028: return languageId;
    case 1040:
    case 2064: return 1040;
    default: return English;
    }
}

void LanguageHelper::ApplyThreadUILanguage(uint16_t languageId) {
    RegionalSettings::setThreadUILanguage(ThreadUILanguageFor(languageId));
}
