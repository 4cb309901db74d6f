/*
 * Tells whether the packaged product is installed by asking the installer about each product code
 * the package can take. The package's own code is tried first, then the code after each embedded
 * transform, until one is known.
 */
#include "setup/ProductCheck.h"

#include "toolkit/TextConversion.h"

bool isProductInstalled(const std::wstring& programFolder) {
    auto database = platform::Installer::Database::open(
        MovaroWinToolkit::Utf16ToUtf8(programFolder + L"SetupData/MovaroLumbra.msi"));
    // A package that cannot be opened counts as not installed.
    if (!database)
        return false;
    if (isProductCodeInstalled(msiProductCode(*database)))
        return true;
    // Each language transform may give the product another code; transforms
    // applied stay applied for the following ones.
    for (const auto& name : msiQueryColumn(*database, "_Storages", "Name")) {
        if (name.find(".mst") == std::string::npos)
            continue;
        // A transform that fails to apply is passed over and the search goes on.
        if (database->applyTransform(":" + name) && isProductCodeInstalled(msiProductCode(*database)))
            return true;
    }
    return false;
}

std::optional<std::string> msiProductCode(const platform::Installer::Database& database) {
    return database.property("ProductCode");
}

bool isProductCodeInstalled(const std::optional<std::string>& productCode) {
    if (!productCode)
        return false;
    std::string productName;
    const uint32_t result = platform::Installer::productInfo(*productCode, "ProductName", productName);
    // Only the result code counts, not the name: a name too long for the buffer or an unknown
    // property still means that the product itself was found.
    return result == platform::Installer::ErrorSuccess || result == platform::Installer::ErrorMoreData ||
           result == platform::Installer::ErrorUnknownProperty;
}

std::vector<std::string> msiQueryColumn(const platform::Installer::Database& database, const std::string& table,
                                        const std::string& column) {
    return database.column(table, column);
}
