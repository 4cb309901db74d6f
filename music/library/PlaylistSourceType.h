#pragma once

namespace Music {

// Where a playlist comes from; the description keeps it as an int.
namespace PlaylistSourceType {
enum Value : int {
    NotSet = 0,
    // An M3U or M3U8 file.
    File = 1,
    // A playlist of the iTunes library.
    ITunes = 2,
    // A WPL or ZPL file.
    WPL = 3,
    // A playlist the user made in this program, kept in the playlist database.
    Database = 4,
};
}  // namespace PlaylistSourceType

}  // namespace Music
