#include "app/LaunchArgumentSegment.h"

#include "platform/KnownFolders.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/managed_mapped_file.hpp>
#include <boost/interprocess/permissions.hpp>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace bip = boost::interprocess;

std::string LaunchArgumentSegment::path() {
    std::string folder = platform::KnownFolders::runtime(true);
    if (folder.empty())
        return std::string();
    return folder + "/" + SegmentName;
}

void LaunchArgumentSegment::remove() {
    std::string file = path();
    if (file.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool LaunchArgumentSegment::write(const std::string& argument) {
    std::string file = path();
    if (file.empty())
        return false;
    try {
        remove();
        bip::permissions ownerOnly(0600);
        bip::managed_mapped_file segment(bip::create_only, file.c_str(), SegmentSize, nullptr, ownerOnly);
        char* bytes = segment.construct<char>(ObjectName)[argument.size() + 1](0);
        std::memcpy(bytes, argument.data(), argument.size());
        return true;
    } catch (const bip::interprocess_exception&) {
        remove();
        return false;
    }
}

std::string LaunchArgumentSegment::take() {
    std::string file = path();
    if (file.empty())
        return std::string();
    std::string argument;
    try {
        bip::managed_mapped_file segment(bip::open_only, file.c_str());
        std::pair<char*, std::size_t> found = segment.find<char>(ObjectName);
        if (found.first) {
            argument.assign(found.first, strnlen(found.first, found.second));
            segment.destroy<char>(ObjectName);
        }
    } catch (const bip::interprocess_exception&) {
        argument.clear();
    }
    remove();
    return argument;
}
