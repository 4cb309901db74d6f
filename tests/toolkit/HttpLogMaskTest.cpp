/*
 * Checks, by tables of input and expected text, that HttpLogMask hides credentials before they
 * reach a log. cookie masks value by value and keeps the names, while headers replaces the whole
 * value of a line that carries credentials.
 */
#include "toolkit/HttpLogMask.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpLogMaskTest, ACookieKeepsItsNamesAndLosesEveryValue) {
    struct Case {
        const char* cookie;
        const char* logged;
    };
    // A part without "=" may itself be the secret, so it is masked whole. An empty value gets the
    // same stars as a full one.
    const Case cases[] = {
        {"session=TOPSECRET", "session=***"},
        {"a=1; b=2", "a=***; b=***"},
        {"TOPSECRET", "***"},
        {"a=1; TOPSECRET", "a=***; ***"},
        {"a=", "a=***"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(MovaroWinToolkit::HttpLogMask::cookie(each.cookie), each.logged) << each.cookie;
}

TEST(HttpLogMaskTest, HeaderLinesThatCarryCredentialsLoseTheirValuesAndKeepTheirEndings) {
    struct Case {
        const char* headers;
        const char* logged;
    };
    // Names match in any letter case and are kept as written, and so are both kinds of line end.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: token=S\r\nContent-Type: text/html\r\n\r\n",
         "HTTP/1.1 200 OK\r\nSet-Cookie: ***\r\nContent-Type: text/html\r\n\r\n"},
        {"authorization: Bearer S\nPROXY-AUTHORIZATION: Basic S\ncookie: a=S\n",
         "authorization: ***\nPROXY-AUTHORIZATION: ***\ncookie: ***\n"},
        // The last line needs no line end.
        {"Authorization: Basic S", "Authorization: ***"},
        // Only a line that begins with the name is masked.
        {"X-Authorization: S\r\nAccept: cookie: S\r\n", "X-Authorization: S\r\nAccept: cookie: S\r\n"},
        {"", ""},
    };
    for (const Case& each : cases)
        EXPECT_EQ(MovaroWinToolkit::HttpLogMask::headers(each.headers), each.logged) << each.headers;
}

}  // namespace
