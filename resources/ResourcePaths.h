#pragma once

#include <cstdint>
#include <string>

// Where the embedded resources live in Qt's resource system. Every accessor
// makes sure the resources are registered first, so that a program linking
// this library statically finds them.
class ResourcePaths {
public:
    // The resource types of the built-in pages and their files.
    static constexpr const char* HtmlType = "23";
    static constexpr const char* RawDataType = "10";
    static constexpr const char* PngType = "PNG";

    // ":/asset/<languageId>/<type>/<NAME>", the name upper-cased.
    static std::string asset(const std::string& type, const std::string& name, uint16_t languageId);
    // ":/strings/<languageId>.txt".
    static std::string stringTable(uint16_t languageId);
    // The public key (PEM) that update packages are checked against.
    static std::string updatePublicKey();
    // The embedded font files, in the order Bold, Light, Regular, Semibold.
    static const char* const* fontNames();
    static constexpr int FontCount = 4;

private:
    static void ensureRegistered();
};
