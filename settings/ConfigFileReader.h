#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "platform/StoreFile.h"

// What a configuration file was when it was read.
using ConfigFileIdentity = platform::FileIdentity;

// One reading of a configuration file, with its document: always a root
// element "tavrinoConfig", empty unless the file's content was read.
struct ConfigFileReading {
    enum class State {
        // No file, or an empty one.
        Missing,
        Loaded,
        // Read only by leaving out its NUL bytes, which no XML document may
        // hold: every other byte is kept, but the file is not what it was
        // written as, so a change keeps it beside the new one.
        Recovered,
        // The content is no document.
        Damaged,
        // The file could not be read (no permission, no file in its place, too
        // large, a read error, no memory): nothing is known of its content.
        Failed,
    };

    State state = State::Missing;
    // Why it is Recovered, Damaged or Failed.
    std::string failure;
    pugi::xml_document document;
    pugi::xml_node root;
    // Known when the file was there.
    bool identified = false;
    ConfigFileIdentity identity;
    // The file was changed shortly before it was read: a change in the same
    // tick of the file system's clock would keep its size and times, so this
    // reading must not stand for it later.
    bool recentlyChanged = false;
};

// Reads a configuration file from disk, telling a missing file from one that
// cannot be read and from one whose content is damaged.
class ConfigFileReader {
public:
    // The configuration file holds a few dozen short keys and the user store a
    // few protected tokens and profiles: both stay below some kilobytes. A
    // file a thousand times that size is none of theirs, and reading it would
    // cost seconds and the memory of a document of millions of nodes at every
    // change; it is left as it is, and no change makes a file larger.
    static constexpr std::size_t MaxFileSize = 4 * 1024 * 1024;

    static std::unique_ptr<ConfigFileReading> read(const std::string& path);

    // The identity of what is at the path now; false when nothing or no file
    // is there.
    static bool identify(const std::string& path, ConfigFileIdentity& identity);
};
