// libFuzzer entry point: the package beside Setup may be damaged, so opening
// it must take any bytes and give a database or nothing, never an exception.
#include "platform/Installer.h"
#include "tests/support/FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string packagePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = testsupport::makeFuzzFolder();
    packagePath = folder + "/package.msi";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(packagePath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (std::unique_ptr<platform::Installer::Database> database = platform::Installer::Database::open(packagePath)) {
        database->property("ProductCode");
        database->applyTransform(":de-de.mst");
        database->column("Property", "Value");
    }
    return 0;
}
