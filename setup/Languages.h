#pragma once

#include "platform/Installer.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

// The regions the user may install for: one record per supported LANGID, with
// its display name and the package's embedded transform for it, sorted by
// name, and the region to offer first.
class Languages {
public:
    struct RegionRecord {
        std::wstring displayName;
        uint16_t languageId = 0;
        std::wstring transformName;
    };

    // programFolder: the folder of the running program with its trailing
    // separator; "SetupData" lies in it.
    explicit Languages(const std::wstring& programFolder);

    // Each throws std::runtime_error when no region matches exactly.
    uint16_t GetLanguageId(const std::wstring& displayName) const;
    std::wstring GetLanguageName(uint16_t languageId) const;
    std::wstring GetMsiTransformName(const std::wstring& displayName) const;

    std::wstring getDefaultRegionName() const { return defaultRegionName_; }
    const std::list<RegionRecord>& regions() const { return regions_; }

    // Starts the installer on the package for that region; throws as
    // GetLanguageId for an unknown region.
    void launchMsiexec(const std::wstring& regionName);
    // The installer started last; null when none was started.
    platform::Installer::Process* installerProcess() const { return installer_.get(); }
    // What launchMsiexec passes to the installer program.
    std::vector<std::string> msiexecArguments(const std::wstring& regionName) const;

private:
    void buildRegionList();

    std::wstring programFolder_;
    std::list<RegionRecord> regions_;
    std::unique_ptr<platform::Installer::Process> installer_;
    std::wstring defaultRegionName_;
};

// 3082 reads as 1034; "United States" for a LANGID without a region name.
std::wstring regionNameForLanguage(uint16_t languageId);
// The package's embedded transform for a LANGID (":de-de.mst"); empty for none.
std::wstring msiTransformForLanguage(uint16_t languageId);
// The LANGIDs of "SupportedLanguages" in "SetupData/MovaroConfiguration.reg"
// of the program's folder, those with a locale code only; empty when the file
// names none.
std::vector<uint16_t> readSupportedLanguages(const std::wstring& programFolder);
