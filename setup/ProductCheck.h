#pragma once

#include "platform/Installer.h"

#include <optional>
#include <string>
#include <vector>

// Whether the product in "SetupData/MovaroLumbra.msi" of the program's folder
// is installed already: under the package's own product code or under the
// product code that one of its embedded ".mst" transforms gives it.
bool isProductInstalled(const std::wstring& programFolder);
std::optional<std::string> msiProductCode(const platform::Installer::Database& database);
bool isProductCodeInstalled(const std::optional<std::string>& productCode);
std::vector<std::string> msiQueryColumn(const platform::Installer::Database& database, const std::string& table,
                                        const std::string& column);
