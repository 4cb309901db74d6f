#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Music {

// What the last reading that listed each playlist folder of one watch found
// in it: the bytes of the files beside its playlist file, and the key of the
// playlist read there (empty: none could be read). A folder the watch later
// will not list keeps that room in the reservation, also once the program
// has started again and holds nothing else of it. Kept on this computer,
// beside the record of the uploads; without a file, in memory only.
class FolderRooms {
public:
    struct Room {
        uint64_t bytes = 0;
        std::string key;

        bool operator==(const Room& other) const { return bytes == other.bytes && key == other.key; }
        bool operator!=(const Room& other) const { return !(*this == other); }
    };
    // By folder path.
    using Rooms = std::map<std::string, Room>;

    // The rooms of the watch with this wire id, in the user's local
    // application data.
    static std::shared_ptr<FolderRooms> forWatch(const std::string& wireId);

    // Empty path: held in memory only. The file is read when first used.
    explicit FolderRooms(std::string filePath = std::string());

    std::optional<Room> roomOf(const std::string& folder);
    Rooms rooms();
    // Holds these from now on, and writes them when they changed; a file
    // that cannot be written keeps the old ones until a later change is.
    void replace(Rooms rooms);

private:
    void load();

    const std::string filePath_;
    std::mutex mutex_;
    bool loaded_ = false;
    Rooms rooms_;
};

}  // namespace Music
