/*
 * Builds the surroundings the setup tests need: a program folder with a configuration and a
 * package, registry entries for installed products, and a script that stands in as the installer.
 * Files go below the test's root, and the names and paths used here must agree with those the
 * setup code looks for. The helpers are independent of each other, so a test calls just those
 * whose effect it needs, before running the code that reads them.
 */
#pragma once

#include "platform/Installer.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace setuptest {

// The folder a Setup program would run from, below the test's root.
inline std::wstring programFolder() {
    // The trailing slash is part of the result, as callers append file names directly. Widening
    // goes byte by byte, so the root path has to be ASCII.
    const std::string path = testsupport::rootPath("Setup/");
    return std::wstring(path.begin(), path.end());
}

// Replaces the whole file on each call. The text is put between the quotes unescaped, so a quote
// or an equals sign in it would change how the line is read.
inline void writeConfiguration(const std::string& supportedLanguages) {
    testsupport::writeFile(testsupport::rootPath("Setup/SetupData/MovaroConfiguration.reg"),
                           "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Movaro\\Lumbra]\r\n"
                           "\"SupportedLanguages\"=\"" + supportedLanguages + "\"\r\n");
}

// A package whose transforms "de-de.mst" and "fr-fr.mst" give the product
// other codes.
inline void writePackage() {
    // "notes.txt" is stored and has transform data just like the other two. That makes its name
    // the one reason to pass it over, and {NOTES} must never turn up as a product code.
    testsupport::writeFile(testsupport::rootPath("Setup/SetupData/MovaroLumbra.msi"), R"({
  "Property": [{"Property": "ProductCode", "Value": "{BASE}"}, {"Property": "ProductName", "Value": "Movaro Lumbra"}],
  "_Storages": [{"Name": "de-de.mst"}, {"Name": "notes.txt"}, {"Name": "fr-fr.mst"}],
  "_Transforms": {
    "de-de.mst": {"Property": [{"Property": "ProductCode", "Value": "{DE}"}]},
    "fr-fr.mst": {"Property": [{"Property": "ProductCode", "Value": "{FR}"}]},
    "notes.txt": {"Property": [{"Property": "ProductCode", "Value": "{NOTES}"}]}
  }
})");
}

inline void recordInstalledProduct(const std::string& productCode) {
    platform::Registry::writeString(platform::Hive::LocalMachine,
                                    std::string(platform::Installer::ProductsKey) + "\\" + productCode, "ProductCode",
                                    productCode);
}

// An installer program that writes its arguments, one per line, to a file.
inline std::string installRecordingInstaller() {
    const std::string program = testsupport::rootPath("bin/msiexec");
    // The quoted "$@" keeps an argument with spaces on one line, and the single > starts the file
    // afresh on each run. "$0.args" must match the path returned below.
    testsupport::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    ::chmod(program.c_str(), 0755);
    platform::Registry::writeString(platform::Hive::LocalMachine, platform::Installer::ProgramKey,
                                    platform::Installer::ProgramValue, program);
    return program + ".args";
}

}  // namespace setuptest
