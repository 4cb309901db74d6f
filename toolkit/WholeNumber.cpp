/*
 * Reads a signed decimal number strictly and stores it only if the whole text is valid and the
 * number lies in the caller's range.
 */
#include "toolkit/WholeNumber.h"

namespace MovaroWinToolkit {

bool WholeNumber::parse(std::string_view text, int64_t min, int64_t max, int64_t& value) {
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    if (position == text.size())
        return false;
    // The magnitude is bounded by the range's end on the number's side, so
    // that no digit string, however long, overflows.
    uint64_t limit = 0;
    if (negative && min < 0)
        limit = 0 - static_cast<uint64_t>(min);
    else if (!negative && max > 0)
        limit = static_cast<uint64_t>(max);
    uint64_t magnitude = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c < '0' || c > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying. With limit 127, "128" fails because 12 > (127 - 8) / 10 = 11,
        // while "127" passes with 12 against 12.
        if (digit > limit || magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    const int64_t number = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    // The limit guards one end only: "3" in the range 5 to 10 gets this far.
    if (number < min || number > max)
        return false;
    value = number;
    return true;
}

}  // namespace MovaroWinToolkit
