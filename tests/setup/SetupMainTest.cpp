/*
 * Checks how setup decides that the product is already installed and what its main function does
 * then. The package offers a base product code plus the codes its embedded transforms give, and
 * one of them recorded in the registry is enough. With an installed product, setupMain goes
 * straight to the installer for the default region, or starts nothing when that region is not
 * offered. Tests therefore prepare the locale, the configuration, the package and the registry
 * before making the call.
 */
#include "setup/SetupMain.h"

#include "setup/ProductCheck.h"
#include "tests/setup/SetupFolder.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(ProductCheckTest, ProductIsInstalledUnderItsOwnCodeOrThatOfAnEmbeddedTransform) {
    struct Case {
        const char* installed;
        bool answer;
    };
    const Case cases[] = {
        {nullptr, false},
        {"{BASE}", true},
        {"{DE}", true},
        // Reached after "de-de.mst" was applied and stayed applied.
        {"{FR}", true},
        // Not a transform: never applied.
        {"{NOTES}", false},
    };
    setuptest::writePackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed ? c.installed : "none");
        if (c.installed)
            setuptest::recordInstalledProduct(c.installed);
        EXPECT_EQ(c.answer, isProductInstalled(setuptest::programFolder()));
        // The record is removed again, or a code that was found once would also answer for the
        // cases after it.
        if (c.installed)
            platform::Registry::deleteValue(platform::Hive::LocalMachine,
                                            std::string(platform::Installer::ProductsKey) + "\\" + c.installed,
                                            "ProductCode");
    }
}

TEST(ProductCheckTest, MissingOrMalformedPackageIsNotInstalled) {
    // The base code is recorded up front, so a false answer can come only from the package being
    // absent or unreadable and not from an uninstalled product.
    setuptest::recordInstalledProduct("{BASE}");
    EXPECT_FALSE(isProductInstalled(setuptest::programFolder()));
    // Valid JSON with 2000 nested arrays: it must end in a plain "not installed", without
    // exhausting the stack. In the list below, "Property" as an object and an array as the root
    // are valid JSON of the wrong shape.
    const std::string deep = "{\"Property\":" + std::string(2000, '[') + std::string(2000, ']') + "}";
    for (const std::string& package :
         {std::string("not json"), std::string("{\"Property\": {\"ProductCode\": \"{BASE}\"}}"), std::string("[]"),
          deep}) {
        // The nested text is 4013 characters long, so the trace is cut to 40.
        SCOPED_TRACE(package.substr(0, 40));
        testsupport::writeFile(testsupport::rootPath("Setup/SetupData/MovaroLumbra.msi"), package);
        EXPECT_FALSE(isProductInstalled(setuptest::programFolder()));
    }
}

TEST(ProductCheckTest, ProductInformationAnswersAsTheInstallerService) {
    setuptest::recordInstalledProduct("{BASE}");
    platform::Registry::writeString(platform::Hive::LocalMachine,
                                    std::string(platform::Installer::ProductsKey) + "\\{BASE}", "ProductName",
                                    "Movaro Lumbra");
    std::string name;
    EXPECT_EQ(platform::Installer::ErrorSuccess, platform::Installer::productInfo("{BASE}", "ProductName", name));
    EXPECT_EQ("Movaro Lumbra", name);
    // An installed product without the property and a product that is not installed have separate
    // codes, so callers can tell the two apart.
    EXPECT_EQ(platform::Installer::ErrorUnknownProperty, platform::Installer::productInfo("{BASE}", "Other", name));
    EXPECT_EQ(platform::Installer::ErrorUnknownProduct, platform::Installer::productInfo("{X}", "ProductName", name));
    EXPECT_TRUE(isProductCodeInstalled(std::string("{BASE}")));
    // A package that yields no product code at all counts as not installed.
    EXPECT_FALSE(isProductCodeInstalled(std::nullopt));
}

TEST(SetupMainTest, InstalledProductRunsTheInstallerForTheDefaultRegionWithoutAsking) {
    testsupport::ScopedEnvironment environment;
    environment.locale("de_DE.UTF-8");
    const std::string recorded = setuptest::installRecordingInstaller();
    setuptest::writeConfiguration("1033;1031");
    setuptest::writePackage();
    // Only the transformed code is recorded, so the product is recognised through "de-de.mst" and
    // not through the base package.
    setuptest::recordInstalledProduct("{DE}");

    EXPECT_EQ(0, setupMain(setuptest::programFolder()));
    EXPECT_EQ("/i\n" + testsupport::rootPath("Setup/") +
                  "SetupData/MovaroLumbra.msi\nTRANSFORMS=:de-de.mst\nLOCALE=1031\n"
                  "MSIRESTARTMANAGERCONTROL=Disable\nINSTALLEDLOCALESTR=de_DE\n",
              testsupport::readFile(recorded));
}

TEST(SetupMainTest, InstalledProductWithoutTheDefaultRegionStartsNothing) {
    testsupport::ScopedEnvironment environment;
    environment.locale("de_DE.UTF-8");
    const std::string recorded = setuptest::installRecordingInstaller();
    // Japanese is the single language offered, while the locale asks for Germany. The default name
    // then falls back to United States, which is not listed either, so no installer may start, yet
    // the result is still 0.
    setuptest::writeConfiguration("1041");
    setuptest::writePackage();
    setuptest::recordInstalledProduct("{BASE}");

    EXPECT_EQ(0, setupMain(setuptest::programFolder()));
    EXPECT_EQ("", testsupport::readFile(recorded));
}

}  // namespace
