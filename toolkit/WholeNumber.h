#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace MovaroWinToolkit {

// Whole decimal numbers as the program's files, settings and playlists write
// them: an optional "+" or "-", then one or more digits, and nothing else (no
// blanks, no second sign). Every reader of such numbers takes them here, so
// that they agree on what is a number.
class WholeNumber {
public:
    // The number within [min, max]; false for any other text and for a
    // number outside the range, and the value is then left as it was.
    static bool parse(std::string_view text, int64_t min, int64_t max, int64_t& value);

    // The number within the range of T.
    template <class T>
    static bool parse(std::string_view text, T& value) {
        static_assert(std::is_integral_v<T> && std::is_signed_v<T>, "a signed whole number type");
        int64_t number = 0;
        if (!parse(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), number))
            return false;
        value = static_cast<T>(number);
        return true;
    }
};

}  // namespace MovaroWinToolkit
