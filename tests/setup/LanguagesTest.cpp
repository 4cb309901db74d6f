/*
 * Checks how the language list in a setup folder becomes a list of regions, and what is launched
 * for a chosen region. The fixture fixes the locale first; a typical test then writes a
 * configuration below the test's root and builds a Languages from that folder. The order matters,
 * because the expected default region follows the locale in force when the object is built. The
 * parsing, transform and region name functions are also called directly, which separates a fault
 * in reading or mapping from one in the lookups or the launch.
 */
#include "setup/Languages.h"

#include "tests/setup/SetupFolder.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class LanguagesTest : public testing::Test {
protected:
    void SetUp() override { environment_.locale("en_US.UTF-8"); }

    // Held by the fixture so that the locale from SetUp lasts for the whole test body; a test that
    // needs another one replaces it through the same object.
    testsupport::ScopedEnvironment environment_;
};

TEST_F(LanguagesTest, ConfigurationGivesSortedRegionsWithTheirTransforms) {
    // The ids are written with 1033 first, so Deutschland at the front shows that the regions are
    // not left in the order of the configuration.
    setuptest::writeConfiguration("1033;1031");
    Languages languages(setuptest::programFolder());

    ASSERT_EQ(2u, languages.regions().size());
    const auto& first = languages.regions().front();
    const auto& second = languages.regions().back();
    EXPECT_EQ(L"Deutschland", first.displayName);
    EXPECT_EQ(1031, first.languageId);
    EXPECT_EQ(L":de-de.mst", first.transformName);
    EXPECT_EQ(L"United States", second.displayName);
    // An empty transform name is a regular answer meaning that the package is installed as it is.
    // A lookup that fails throws instead, so the two cannot be confused.
    EXPECT_EQ(L"", second.transformName);

    EXPECT_EQ(1031, languages.GetLanguageId(L"Deutschland"));
    EXPECT_EQ(L"United States", languages.GetLanguageName(1033));
    EXPECT_EQ(L":de-de.mst", languages.GetMsiTransformName(L"Deutschland"));
}

TEST_F(LanguagesTest, SupportedLanguagesKeepOnlyWholeNumbersInRangeWithALocale) {
    struct Case {
        const char* value;
        std::vector<uint16_t> regions;
    };
    // In the first list the empty entry, "abc", 70000 (above 65535), the negative number and "
    // 1040" with its leading space are dropped, while an explicit plus sign is accepted. In the
    // second, 4294968329 is 2^32 + 1033, so a parser that wrapped to 32 bits would wrongly report
    // 1033. The trailing space and the hexadecimal form are refused too, which leaves 1041.
    const Case cases[] = {
        {"1031;;abc;70000;-1036; 1040;+1033", {1031, 1033}},
        {"4294968329;1031 ;0x409;1041", {1041}},
        {"1040;2064", {1040, 2064}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setuptest::writeConfiguration(c.value);
        std::vector<uint16_t> found = readSupportedLanguages(setuptest::programFolder());
        EXPECT_EQ(c.regions, found);
    }
}

TEST_F(LanguagesTest, WithoutUsableConfigurationTheBuiltInListIsUsed) {
    // The second value has entries, but none gives a region: "abc" is no number, 0 has no locale
    // and -5 is out of range. A list that ends up empty must be treated like an absent one, or the
    // user would have nothing to choose from.
    for (const char* value : {"", "abc;0;-5"}) {
        SCOPED_TRACE(value);
        setuptest::writeConfiguration(value);
        Languages languages(setuptest::programFolder());
        // A lower bound instead of an exact count lets the built-in list grow without a change
        // here.
        EXPECT_GE(languages.regions().size(), 20u);
        EXPECT_NO_THROW(languages.GetLanguageId(L"Deutschland"));
        EXPECT_NO_THROW(languages.GetLanguageId(L"España"));
    }
    // No file at all.
    Languages languages(setuptest::programFolder() + L"missing/");
    EXPECT_EQ(L"United States", languages.getDefaultRegionName());
    EXPECT_NO_THROW(languages.GetLanguageId(L"United Kingdom"));
}

TEST_F(LanguagesTest, LookupsCompareExactlyAndThrowWhenNothingMatches) {
    setuptest::writeConfiguration("1031");
    Languages languages(setuptest::programFolder());
    try {
        languages.GetLanguageId(L"deutschland");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // The text names the lookup that failed, so the three lookups must keep separate messages.
        EXPECT_STREQ("Languages::GetLanguageId: Unable to find language", e.what());
    }
    try {
        languages.GetLanguageName(1033);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Languages::GetLanguageName: Unable to find language", e.what());
    }
    try {
        // The trailing space must defeat the match, as names are not trimmed.
        languages.GetMsiTransformName(L"Deutschland ");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Languages::GetMsiTransformName: Unable to find language", e.what());
    }
}

TEST_F(LanguagesTest, TransformFollowsTheLanguageFamily) {
    struct Case {
        uint16_t languageId;
        const wchar_t* transform;
    };
    // A Windows language id holds the primary language in its low 10 bits and the regional variant
    // above them. For example 11274 = 11 * 1024 + 10 and 3082 = 3 * 1024 + 10 share primary
    // language 10, so both get the Spanish transform. Chinese is the exception: 2052 and 1028 both
    // have primary language 4 but need different transforms, so there the variant has to be looked
    // at. English and the unmapped id 1 give an empty name.
    const Case cases[] = {
        {2052, L":zh-cn.mst"}, {3082, L":es-es.mst"}, {11274, L":es-es.mst"}, {3079, L":de-de.mst"},
        {3084, L":fr-fr.mst"}, {4108, L":fr-fr.mst"}, {1042, L":ko-kr.mst"},  {1041, L":ja-jp.mst"},
        {2064, L":it-it.mst"}, {1028, L":zh-tw.mst"}, {1033, L""},           {2057, L""},
        {1, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languageId);
        EXPECT_EQ(c.transform, msiTransformForLanguage(c.languageId));
    }
    // 1034 and 3082 are two variants of Spanish that must lead to one region, or the list could
    // show it twice. An id without a region of its own falls back to United States.
    EXPECT_EQ(regionNameForLanguage(1034), regionNameForLanguage(3082));
    EXPECT_EQ(L"United States", regionNameForLanguage(1));
}

TEST_F(LanguagesTest, DefaultRegionComesFromTheRegionThenTheUserLanguage) {
    struct Case {
        const char* lang;
        const char* supported;
        const wchar_t* defaultRegion;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "1033;1031", L"Deutschland"},
        // A region the table does not know: the UI language decides.
        {"de_ZZ.UTF-8", "1033;1031", L"Deutschland"},
        // English UI: the region refines it.
        {"en_GB.UTF-8", "1033;2057", L"United Kingdom"},
        // Neither in the list: the name stays "United States".
        {"de_DE.UTF-8", "1041;1036", L"United States"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // The locale and the configuration must both be in place before the temporary Languages is
        // built, since its default region is worked out from them.
        environment_.locale(c.lang);
        setuptest::writeConfiguration(c.supported);
        EXPECT_EQ(c.defaultRegion, Languages(setuptest::programFolder()).getDefaultRegionName());
    }
}

TEST_F(LanguagesTest, InstallerRunsWithPackageTransformLocaleAndLanguageList) {
    const std::string recorded = setuptest::installRecordingInstaller();
    setuptest::writeConfiguration("1033;1031");
    const std::string folder = testsupport::rootPath("Setup/");
    struct Case {
        const wchar_t* region;
        std::string arguments;
    };
    const Case cases[] = {
        {L"Deutschland", "/i\n" + folder + "SetupData/MovaroLumbra.msi\nTRANSFORMS=:de-de.mst\nLOCALE=1031\n"
                         "MSIRESTARTMANAGERCONTROL=Disable\nINSTALLEDLOCALESTR=de_DE\n"},
        {L"United States", "/i\n" + folder + "SetupData/MovaroLumbra.msi\nTRANSFORMS=\nLOCALE=1033\n"
                           "MSIRESTARTMANAGERCONTROL=Disable\nINSTALLEDLOCALESTR=en_US\n"},
    };
    for (const auto& c : cases) {
        Languages languages(setuptest::programFolder());
        languages.launchMsiexec(c.region);
        ASSERT_NE(nullptr, languages.installerProcess());
        // Waiting for the process is needed before reading, as the arguments are written by the
        // child. Each run overwrites the file, so the second case does not see the first one's
        // lines.
        EXPECT_EQ(0, languages.installerProcess()->wait());
        EXPECT_EQ(c.arguments, testsupport::readFile(recorded));
    }
}

TEST_F(LanguagesTest, NoInstallerConfiguredStartsNothing) {
    setuptest::writeConfiguration("1031");
    Languages languages(setuptest::programFolder());
    // No installer program was registered in this test, so the launch must return quietly and
    // leave the process pointer null, even though the region itself is valid.
    languages.launchMsiexec(L"Deutschland");
    EXPECT_EQ(nullptr, languages.installerProcess());
}

}  // namespace
