/*
 * Builds the list of regions that can be installed and turns a chosen region into the installer's
 * command line. The constructor reads the supported LANGIDs from the program's .reg file, or takes
 * the default list of Settings when that gives none, and makes a record for each LANGID with a
 * region name. It then picks the region to offer first from the user's geo id and UI language.
 * After that the display name is the key: msiexecArguments looks up LANGID and transform by it,
 * and launchMsiexec starts the installer with the result.
 */
#include "setup/Languages.h"

#include "settings/LanguageHelper.h"
#include "settings/RegionalSettings.h"
#include "settings/Settings.h"
#include "setup/RegFileReader.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WholeNumber.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr const wchar_t* DefaultRegion = L"United States";

// The transform families below list 1034 but not 3082, so without this mapping 3082 would get no
// transform.
uint16_t spanishModern(uint16_t languageId) {
    return languageId == 3082 ? 1034 : languageId;
}

bool hasRegionName(uint16_t languageId) {
    return LanguageHelper::LanguageToCountry().count(languageId) != 0;
}

}  // namespace

std::wstring regionNameForLanguage(uint16_t languageId) {
    const auto& names = LanguageHelper::LanguageToCountry();
    auto found = names.find(spanishModern(languageId));
    return found == names.end() ? DefaultRegion : found->second;
}

std::wstring msiTransformForLanguage(uint16_t languageId) {
    struct Family {
        std::vector<uint16_t> languageIds;
        const wchar_t* transform;
    };
    // The leading colon tells Windows Installer that the transform is embedded in the package. A
    // LANGID in no family, such as 1033, gets an empty string.
    static const std::vector<Family> families = {
        {{2052, 5124}, L":zh-cn.mst"},
        {{1034, 11274, 16394, 13322, 9226, 5130, 7178, 12298, 17418, 4106, 18442, 2058, 19466, 6154, 15370, 10250,
          20490, 14346, 8202, 69},
         L":es-es.mst"},
        {{1031, 3079, 5127, 1134}, L":de-de.mst"},
        {{1036, 2060, 38, 41, 43, 50, 11276, 119, 15372, 13324, 6156, 232, 8204, 10252, 87, 100, 149, 321, 330, 1130,
          1143, 245, 4108, 3084},
         L":fr-fr.mst"},
        {{1042}, L":ko-kr.mst"},
        {{1041}, L":ja-jp.mst"},
        {{1040, 2064}, L":it-it.mst"},
        {{1028}, L":zh-tw.mst"},
    };
    languageId = spanishModern(languageId);
    // A LANGID without a region name gets no transform even when a family lists it.
    if (!hasRegionName(languageId))
        return std::wstring();
    for (const auto& family : families)
        if (std::find(family.languageIds.begin(), family.languageIds.end(), languageId) != family.languageIds.end())
            return family.transform;
    return std::wstring();
}

std::vector<uint16_t> readSupportedLanguages(const std::wstring& programFolder) {
    std::vector<uint16_t> languageIds;
    RegFileReader reader;
    const std::wstring path = programFolder + L"SetupData/MovaroConfiguration.reg";
    std::wstring text;
    if (!reader.load(MovaroWinToolkit::Utf16ToUtf8(path)) ||
        !reader.selectKey(L"HKEY_LOCAL_MACHINE\\Software\\Movaro\\Lumbra") ||
        !reader.getValue(L"SupportedLanguages", text))
        return languageIds;

    const std::string value = MovaroWinToolkit::Utf16ToUtf8(text);
    const auto& locales = LanguageHelper::LanguageToLocale();
    size_t start = 0;
    while (true) {
        size_t end = value.find(';', start);
        int64_t number = 0;
        // A piece that is no number from 1 to 65535, or has no locale, is skipped alone and the
        // rest of the list still counts: in "1031;0;2057" only the 0 fails the range. The range
        // also keeps the cast to uint16_t lossless.
        if (MovaroWinToolkit::WholeNumber::parse(
                value.substr(start, end == std::string::npos ? std::string::npos : end - start), 1, 65535, number) &&
            locales.count(static_cast<uint16_t>(number)))
            languageIds.push_back(static_cast<uint16_t>(number));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return languageIds;
}

Languages::Languages(const std::wstring& programFolder) : programFolder_(programFolder) {
    buildRegionList();
}

void Languages::buildRegionList() {
    std::vector<uint16_t> languageIds = readSupportedLanguages(programFolder_);
    if (languageIds.empty())
        languageIds = Settings::getDefaultSupportedLanguages();

    for (uint16_t languageId : languageIds) {
        // regionNameForLanguage would call such a LANGID "United States"; several records could
        // then share that name, and a lookup by name finds only the first.
        if (!hasRegionName(languageId))
            continue;
        regions_.push_back({regionNameForLanguage(languageId), languageId, msiTransformForLanguage(languageId)});
    }
    regions_.sort([](const RegionRecord& a, const RegionRecord& b) { return a.displayName < b.displayName; });

    // Stays in force when neither candidate below has a record.
    defaultRegionName_ = DefaultRegion;
    const int32_t geoId = RegionalSettings::userGeoId();
    uint16_t fallback = RegionalSettings::userDefaultUILanguage();
    // UI language 1033 is refined by the geo id: with geo id 242 the fallback becomes 2057.
    if (fallback == 1033) {
        switch (geoId) {
        case 12: fallback = 3081; break;
        case 183: fallback = 5129; break;
        case 242: fallback = 2057; break;
        default: break;
        }
    }
    // The language for the user's location is tried before the UI language; the first one with a
    // record wins.
    for (uint16_t candidate : {spanishModern(LanguageHelper::FindLanguageForGeo(geoId)), spanishModern(fallback)}) {
        auto found = std::find_if(regions_.begin(), regions_.end(),
                                  [candidate](const RegionRecord& region) { return region.languageId == candidate; });
        if (found != regions_.end()) {
            defaultRegionName_ = found->displayName;
            return;
        }
    }
}

uint16_t Languages::GetLanguageId(const std::wstring& displayName) const {
    for (const auto& region : regions_)
        if (region.displayName == displayName)
            return region.languageId;
    throw std::runtime_error("Languages::GetLanguageId: Unable to find language");
}

std::wstring Languages::GetLanguageName(uint16_t languageId) const {
    for (const auto& region : regions_)
        if (region.languageId == languageId)
            return region.displayName;
    throw std::runtime_error("Languages::GetLanguageName: Unable to find language");
}

std::wstring Languages::GetMsiTransformName(const std::wstring& displayName) const {
    for (const auto& region : regions_)
        if (region.displayName == displayName)
            return region.transformName;
    throw std::runtime_error("Languages::GetMsiTransformName: Unable to find language");
}

std::vector<std::string> Languages::msiexecArguments(const std::wstring& regionName) const {
    // Both lookups take the first record with this name, so LANGID and transform belong together.
    const uint16_t languageId = GetLanguageId(regionName);
    const std::string localeName = LanguageHelper::GetLocaleName(languageId);
    const std::wstring transform = GetMsiTransformName(regionName);
    return {
        "/i",
        MovaroWinToolkit::Utf16ToUtf8(programFolder_ + L"SetupData/MovaroLumbra.msi"),
        "TRANSFORMS=" + MovaroWinToolkit::Utf16ToUtf8(transform),
        "LOCALE=" + std::to_string(languageId),
        "MSIRESTARTMANAGERCONTROL=Disable",
        "INSTALLEDLOCALESTR=" + localeName,
    };
}

void Languages::launchMsiexec(const std::wstring& regionName) {
    // The arguments are built before installer_ is assigned, so an unknown region throws and
    // leaves the earlier process object in place. A completed assignment destroys that object, and
    // pointers to it from installerProcess become invalid.
    installer_ = platform::Installer::launch(msiexecArguments(regionName));
}
