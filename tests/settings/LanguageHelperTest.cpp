/*
 * Checks how a language is found from a region, the locale environment and the supported list. The
 * first tests pin the tables that map regions to languages and languages to locale codes and
 * country names; the next ones feed single lookups with a fresh ScopedEnvironment per case. The
 * last tests go through the whole choice, in which a language id of 0 means that nothing was
 * chosen and the result is saved to both the language file and the registry.
 */
#include "settings/LanguageHelper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "settings/LanguageRegion.h"
#include "settings/RegionalSettings.h"
#include "settings/Settings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

namespace {

// Collects the languages of a region in table order, and none for an unknown region. The order
// counts: the first entry is the region's main language, so 223 gives 4108 before 2064.
std::vector<uint16_t> candidates(int32_t geoId) {
    std::vector<uint16_t> found;
    auto [first, last] = LanguageHelper::GeoToLanguage().equal_range(geoId);
    for (auto it = first; it != last; ++it)
        found.push_back(it->second);
    return found;
}

TEST(LanguageTablesTest, CountsAndUniqueness) {
    std::set<int32_t> geoIds;
    std::set<uint16_t> languageIds;
    int withoutLanguage = 0;
    for (const LanguageRegion& row : LanguageRegionRows) {
        geoIds.insert(row.geoId);
        languageIds.insert(row.languageId);
        // Such a row has no language id of its own and uses the low 16 bits of its region id
        // instead. For region 7299303 that is 7299303 - 111 * 65536 = 24807, the candidate
        // expected below.
        if (row.languageId == static_cast<uint16_t>(row.geoId & 0xFFFF))
            ++withoutLanguage;
        std::string code = row.localeCode;
        // Two characters, an underscore and two more, as in "de_CH".
        EXPECT_TRUE(code.size() == 5 && code[2] == '_') << code;
    }
    EXPECT_EQ(geoIds.size(), 268u);
    EXPECT_EQ(languageIds.size(), 268u);
    EXPECT_EQ(withoutLanguage, 138);

    const auto& geo = LanguageHelper::GeoToLanguage();
    // Two entries more than there are regions: 223 and 39 have two languages each, as checked
    // below, so every other region has exactly one.
    EXPECT_EQ(geo.size(), 270u);
    std::set<int32_t> distinct;
    for (const auto& entry : geo)
        distinct.insert(entry.first);
    EXPECT_EQ(distinct.size(), 268u);
    // Both maps know the same number of languages, three more than the 268 distinct ids of the
    // rows.
    EXPECT_EQ(LanguageHelper::LanguageToLocale().size(), 271u);
    EXPECT_EQ(LanguageHelper::LanguageToCountry().size(), 271u);

    EXPECT_EQ(candidates(223), (std::vector<uint16_t>{4108, 2064}));
    EXPECT_EQ(candidates(39), (std::vector<uint16_t>{4105, 3084}));
    EXPECT_EQ(candidates(7299303), (std::vector<uint16_t>{24807}));
    EXPECT_EQ(LanguageHelper::LanguageToLocale().at(2055), "de_CH");
    EXPECT_EQ(LanguageHelper::LanguageToCountry().at(2064), L"Svizzera");
    EXPECT_EQ(LanguageHelper::LanguageToCountry().at(3084), L"Canada (français)");
}

TEST(LanguageTablesTest, TheRowsOfTheSupportedLanguages) {
    struct Row {
        int32_t geoId;
        uint16_t languageId;
        const char* locale;
        const wchar_t* country;
    } rows[] = {
        {11, 11274, "es_AR", L"Argentina"},  {12, 3081, "en_AU", L"Australia"},
        {39, 4105, "en_CA", L"Canada"},      {45, 2052, "zh_CN", L"中国"},
        {46, 13322, "es_CL", L"Chile"},      {51, 9226, "es_CO", L"Colombia"},
        {54, 5130, "es_CR", L"Costa Rica"},  {66, 12298, "es_EC", L"Ecuador"},
        {84, 1036, "fr_FR", L"France"},      {94, 1031, "de_DE", L"Deutschland"},
        {99, 4106, "es_GT", L"Guatemala"},   {104, 15369, "en_HK", L"香港"},
        {113, 2080, "en_IN", L"India"},      {118, 1040, "it_IT", L"Italy"},
        {122, 1041, "ja_JP", L"日本"},       {134, 1042, "ko_KR", L"대한민국"},
        {166, 2058, "es_MX", L"México"},     {183, 5129, "en_NZ", L"New Zealand"},
        {185, 15370, "es_PY", L"Paraguay"},  {187, 10250, "es_PE", L"Perú"},
        {192, 6154, "es_PA", L"Panamá"},     {201, 13321, "en_PH", L"Pilipinas"},
        {202, 20490, "es_PR", L"Puerto Rico"}, {215, 18441, "en_SG", L"Singapore"},
        {217, 1034, "es_ES", L"España"},     {223, 4108, "fr_CH", L"Suisse"},
        {237, 1028, "zh_TW", L"臺灣"},       {242, 2057, "en_GB", L"United Kingdom"},
        {244, 1033, "en_US", L"United States"}, {249, 8202, "es_VE", L"Venezuela"},
    };
    for (const Row& row : rows) {
        // For the regions with two languages, 39 and 223, this pins which one comes first: 4105
        // and 4108.
        EXPECT_EQ(candidates(row.geoId).front(), row.languageId) << row.geoId;
        EXPECT_EQ(LanguageHelper::LanguageToLocale().at(row.languageId), row.locale);
        // The names are compared as the table holds them, which is not always in the language of
        // the locale: en_HK goes with a Chinese name and it_IT with "Italy".
        EXPECT_EQ(LanguageHelper::LanguageToCountry().at(row.languageId), row.country);
    }
    // Every default supported language has its locale code.
    for (uint16_t languageId : Settings::getDefaultSupportedLanguages())
        EXPECT_EQ(LanguageHelper::LanguageToLocale().count(languageId), 1u) << languageId;
}

// In a Windows language id the low 10 bits are the primary language: 2064 is 0x0810 and becomes
// 1040, 0x0410. Those bits do not decide alone: 5124 and 1028 share the primary language 0x04, yet
// 5124 becomes 2052 and 1028 stays. The thread language equals the normalised one except for 2080,
// 1049, 2057 and 0, which all fall back to 1033.
TEST(LanguageHelperTest, NormalisationAndThreadRules) {
    struct Case {
        uint16_t languageId;
        uint16_t normalized;
        uint16_t thread;
    } cases[] = {
        {5124, 2052, 2052}, {2052, 2052, 2052}, {20490, 3082, 3082}, {69, 3082, 3082},  {3082, 3082, 3082},
        {3079, 1031, 1031}, {1134, 1031, 1031}, {38, 1036, 1036},    {3084, 1036, 1036}, {1130, 1036, 1036},
        {4105, 1033, 1033}, {1037, 1033, 1033}, {2064, 1040, 1040},  {1040, 1040, 1040}, {2080, 2080, 1033},
        {1049, 1049, 1033}, {1041, 1041, 1041}, {1042, 1042, 1042},  {1028, 1028, 1028}, {1033, 1033, 1033},
        {2057, 2057, 1033}, {0, 0, 1033},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageHelper::NormalizeLanguageId(c.languageId), c.normalized) << c.languageId;
        EXPECT_EQ(LanguageHelper::ThreadUILanguageFor(c.languageId), c.thread) << c.languageId;
    }
    // The UI language belongs to a thread, so a thread of its own keeps the change away from the
    // tests that follow; join() waits for the check inside it.
    std::thread([] {
        LanguageHelper::ApplyThreadUILanguage(2064);
        EXPECT_EQ(RegionalSettings::threadUILanguage(), 1040);
    }).join();
}

// The preferred languages are tried in order against the region's candidates. For 39,
// "en_US:fr_FR" gives 4105 because English comes first, "de:fr" skips German and gives 3084, and
// "de_DE" alone matches nothing and leaves the first candidate. A region with one candidate
// ignores the preference, and the unknown region 999 gives 0.
TEST(LanguageHelperTest, SeveralCandidatesAreSettledByThePreferredLanguages) {
    struct Case {
        int32_t geoId;
        const char* preferred;
        uint16_t expected;
    } cases[] = {
        {39, "fr_FR", 3084},     {39, "en_US:fr_FR", 4105}, {39, "de_DE", 4105}, {39, "de:fr", 3084},
        {223, "it_IT", 2064},    {223, "de_DE", 4108},      {223, "de:it", 2064},
        {38, "fr_FR", 38},       {244, "fr_FR", 1033},      {999, "fr_FR", 0},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnvironment environment;
        // The locale itself is the neutral "C", so the outcome rests on the preferred list.
        environment.locale("C", c.preferred);
        EXPECT_EQ(LanguageHelper::FindLanguageForGeo(c.geoId), c.expected) << c.geoId << " " << c.preferred;
    }
}

// In these cases the environment refines 1033 only: under en_GB it becomes en_GB and 2057, under
// "C" it stays en_US. Under the same en_GB, 3082 gives es_ES with the table's id 1034, 1049 falls
// back to en_US, and 2055 and 38 keep their own ids.
TEST(LanguageHelperTest, LocaleNamesAndRegionalLanguages) {
    struct Case {
        const char* lang;
        uint16_t languageId;
        const char* locale;
        uint16_t regional;
    } cases[] = {
        {"en_GB.UTF-8", 1033, "en_GB", 2057}, {"en_AU", 1033, "en_AU", 3081}, {"en_NZ", 1033, "en_NZ", 5129},
        {"en_US", 1033, "en_US", 1033},       {"C", 1033, "en_US", 1033},      {"en_GB", 3082, "es_ES", 1034},
        {"en_GB", 1049, "en_US", 1033},       {"en_GB", 2055, "de_CH", 2055},  {"en_GB", 38, "fr_BI", 38},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnvironment environment;
        environment.locale(c.lang);
        EXPECT_EQ(LanguageHelper::GetLocaleName(c.languageId), c.locale) << c.lang << " " << c.languageId;
        EXPECT_EQ(LanguageHelper::GetRegionalLanguage(c.languageId), c.regional) << c.lang << " " << c.languageId;
    }
}

// The codeset and modifier are cut off, so "de_CH.UTF-8@euro" reads as de_CH, and a hyphen works
// like the underscore. Region and language are looked up apart: "es" has no region but still gives
// 1034, while "fr_BI" has region 38 and falls back to 1036 for the language.
TEST(RegionalSettingsTest, RegionAndLanguagesComeFromTheLocaleEnvironment) {
    struct Case {
        const char* lang;
        int32_t geoId;
        uint16_t uiLanguage;
    } cases[] = {
        {"fr_CA.UTF-8", 39, 3084}, {"de_CH.UTF-8@euro", 223, 2055}, {"en_US", 244, 1033}, {"pt_BR", 32, 1046},
        {"en-GB", 242, 2057},      {"es", RegionalSettings::GeoNotAvailable, 1034},
        {"C", RegionalSettings::GeoNotAvailable, 1033},             {"zz_ZZ", RegionalSettings::GeoNotAvailable, 1033},
        {"fr_BI", 38, 1036},       {"ru_RU", RegionalSettings::GeoNotAvailable, 1033},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnvironment environment;
        environment.locale(c.lang);
        EXPECT_EQ(RegionalSettings::userGeoId(), c.geoId) << c.lang;
        EXPECT_EQ(RegionalSettings::userDefaultUILanguage(), c.uiLanguage) << c.lang;
    }

    testsupport::ScopedEnvironment environment;
    // Three sources disagree here on purpose. LC_ALL beats LANG for both the region and the
    // default UI language, and neither of those looks at the preferred list.
    environment.locale("de_DE.UTF-8", "fr_CA:xx:en");
    environment.set("LC_ALL", "it_IT.UTF-8");
    EXPECT_EQ(RegionalSettings::userGeoId(), 118);
    EXPECT_EQ(RegionalSettings::userDefaultUILanguage(), 1040);
    // The unknown "xx" is skipped without ending the list. Once LANGUAGE is cleared, the list is
    // made from the locale, which is still that of LC_ALL.
    EXPECT_EQ(RegionalSettings::userPreferredUILanguages(), (std::vector<uint16_t>{3084, 1033}));
    environment.clear("LANGUAGE");
    EXPECT_EQ(RegionalSettings::userPreferredUILanguages(), (std::vector<uint16_t>{1040}));
}

// A language other than 0 is returned without a look at the supported list: 1049 stays, although
// ru_RU without a choice resolves to 1033 in the next test. Nothing is saved either, which the
// checks can show only while no language has been stored before.
TEST(LanguageHelperTest, AChosenLanguageIsKeptAsItIs) {
    Settings& settings = Settings::instance();
    EXPECT_EQ(LanguageHelper::GetSystemLanguageIfNotPreselected(1049), 1049);
    uint16_t saved = 0;
    EXPECT_FALSE(settings.getLanguageFromConfigFile(saved));
    uint32_t registry = 0;
    EXPECT_FALSE(settings.readRegistryDWORD("Language", registry));
}

// The region's candidates are tried first, then the UI language, then 1033. With "1031;2064"
// supported, it_CH gets 2064; with "1031" alone, fr_FR finds no match and gets 1033, which need
// not be in the list itself.
TEST(LanguageHelperTest, NoChoiceIsResolvedAndSaved) {
    struct Case {
        const char* lang;
        const char* supported;  // nullptr: the default list
        uint16_t expected;
    } cases[] = {
        {"de_CH.UTF-8", nullptr, 4108},  // the region's language wins over the UI language
        {"fr_BI", nullptr, 1036},        // Burundi's region is not supported, French is
        {"it_CH", "1031;2064", 2064},
        {"ru_RU", nullptr, 1033},
        {"fr_FR", "1031", 1033},
        {"en_GB", nullptr, 2057},
    };
    Settings& settings = Settings::instance();
    for (const Case& c : cases) {
        testsupport::ScopedEnvironment environment;
        environment.locale(c.lang);
        // The value stays in the registry from one case to the next, so a case for the default
        // list has to delete it.
        if (c.supported)
            platform::Registry::writeString(platform::Hive::LocalMachine, Settings::SettingsKeyPath,
                                            "SupportedLanguages", c.supported);
        else
            platform::Registry::deleteValue(platform::Hive::LocalMachine, Settings::SettingsKeyPath,
                                            "SupportedLanguages");
        // Wipes the language saved by the previous case; otherwise getLanguage would return it and
        // nothing would be resolved.
        settings.saveLanguageToConfigFile(0);
        ASSERT_EQ(settings.getLanguage(), 0);

        EXPECT_EQ(LanguageHelper::GetSystemLanguageIfNotPreselected(settings.getLanguage()), c.expected) << c.lang;
        // The file holds the bare decimal number, with no line break after it.
        EXPECT_EQ(testsupport::readFile(settings.getLanguageFilePath()), std::to_string(c.expected));
        uint32_t registry = 0;
        EXPECT_TRUE(settings.readRegistryDWORD("Language", registry));
        EXPECT_EQ(registry, c.expected);
        // The next start takes the saved choice directly.
        EXPECT_EQ(settings.getLanguage(), c.expected);
    }
}

}  // namespace
