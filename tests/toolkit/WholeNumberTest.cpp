/*
 * Checks a strict parser of decimal integers that reports success as a bool and writes the number
 * to an out parameter. One test covers the accepted spelling and the 64-bit limits, the other
 * explicit bounds and a narrower target type.
 */
#include "toolkit/WholeNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using MovaroWinToolkit::WholeNumber;

TEST(WholeNumberTest, TakesOneOptionalSignThenDigitsAndNothingElse) {
    // The lowest value has the magnitude 9223372036854775808, which does not fit a positive
    // int64_t, so it cannot be parsed as one and then negated.
    struct Case {
        const char* text;
        bool parsed;
        int64_t value;
    } cases[] = {
        {"42", true, 42},         {"+42", true, 42},  {"-42", true, -42},    {"007", true, 7},
        {"-0", true, 0},          {"+-42", false, 0}, {"-+42", false, 0},    {"--42", false, 0},
        {"", false, 0},           {"+", false, 0},    {"-", false, 0},       {" 42", false, 0},
        {"42 ", false, 0},        {"4 2", false, 0},  {"42\n", false, 0},    {"0x10", false, 0},
        {"1e3", false, 0},        {"4.2", false, 0},  {"\xd9\xa4", false, 0},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so it shows that a failed parse leaves the output untouched; writing
        // 0 would be caught.
        int64_t value = -7;
        EXPECT_EQ(c.parsed, WholeNumber::parse(c.text, value)) << c.text;
        EXPECT_EQ(c.parsed ? c.value : -7, value) << c.text;
    }
}

TEST(WholeNumberTest, KeepsToTheRangeItIsGiven) {
    struct Case {
        const char* text;
        int64_t min;
        int64_t max;
        bool parsed;
    } cases[] = {
        {"65535", 0, 65535, true},  {"65536", 0, 65535, false}, {"-1", 0, 65535, false},
        {"-0", 0, 65535, true},     {"0", 1, 10, false},        {"-5", -5, -1, true},
        {"-6", -5, -1, false},      {"0", -5, -1, false},       {"+0", -5, -1, false},
    };
    // Both bounds are inclusive, and a sign on zero changes nothing: -0 lies in 0 to 65535, while
    // +0 lies outside -5 to -1.
    for (const Case& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(c.parsed, WholeNumber::parse(c.text, c.min, c.max, value)) << c.text << " in " << c.min;
    }

    int narrow = 0;
    EXPECT_TRUE(WholeNumber::parse("-2147483648", narrow));
    EXPECT_EQ(std::numeric_limits<int>::min(), narrow);
    // One above the largest int fails and leaves the earlier result in place.
    EXPECT_FALSE(WholeNumber::parse("2147483648", narrow));
    EXPECT_EQ(std::numeric_limits<int>::min(), narrow);
}

}  // namespace
