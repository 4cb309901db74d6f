/*
 * Edits paths and URLs as plain text under Windows conventions: the text ends at its first NUL,
 * both slashes separate, and lengths are counted in UTF-16 units. Each public function cuts its
 * input at the NUL first. AppendPath joins its texts and then resolves the dot elements;
 * CombineUrl splits both texts into URI parts, resolves one against the other and escapes path,
 * query and fragment as it rebuilds the URL. Text over the limit gives an empty result, except
 * that RemoveFileSpec and RemoveExtension return their argument unchanged.
 */
#include "toolkit/PathHelper.h"

#include "toolkit/TextConversion.h"

#include <cctype>
#include <vector>

namespace MovaroWinToolkit {
namespace PathHelper {
namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text a wide-string call would see: everything before the first NUL.
std::string beforeNul(const std::string& text) {
    return std::string(text.c_str());
}

bool fitsPath(const std::string& text) {
    return Utf16Length(text) < MaxPath;
}

bool hasDrive(const std::string& path) {
    return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
}

// The part no helper removes: "C:\", "C:", or a leading separator.
std::size_t rootLength(const std::string& path) {
    // "C:\x" gives 3, "C:x" 2, "/x" 1 and "x" 0; the result never exceeds the length of the text,
    // so callers may cut there.
    if (hasDrive(path))
        return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

// "." and ".." elements resolved, never above the root; elements joined by "/".
std::string canonicalize(const std::string& path) {
    const std::size_t root = rootLength(path);
    std::string prefix = path.substr(0, root);
    if (!prefix.empty() && isSeparator(prefix.back()))
        prefix.back() = '/';
    std::vector<std::string> elements;
    std::size_t position = root;
    while (position <= path.size()) {
        std::size_t end = position;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string element = path.substr(position, end - position);
        if (element == "..") {
            // ".." cancels the element before it: "/a/../b" gives "/b". With nothing left to
            // cancel it is dropped under a root but kept in a relative path, so "../../x" stays as
            // it is.
            if (!elements.empty() && elements.back() != "..")
                elements.pop_back();
            else if (root == 0)
                elements.push_back(element);
        } else if (!element.empty() && element != ".") {
            elements.push_back(element);
        }
        position = end + 1;
    }
    std::string out = prefix;
    for (std::size_t i = 0; i < elements.size(); ++i)
        out += (i == 0 ? "" : "/") + elements[i];
    // A trailing separator survives only behind an element, so "/a/../" ends as "/" and not "//".
    if (!elements.empty() && !path.empty() && isSeparator(path.back()))
        out += '/';
    return out;
}

void appendCodePoint(std::string& out, unsigned value) {
    out += Utf16ToUtf8(std::wstring(1, static_cast<wchar_t>(value)));
}

// The parts of a URI reference (RFC 3986, appendix B).
struct UriParts {
    // The flags tell an empty part from an absent one: "a?" has a query that is empty, and
    // CombineUrl must write its "?" back.
    bool hasScheme = false;
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

UriParts splitUri(const std::string& text) {
    UriParts parts;
    std::size_t position = 0;
    std::size_t colon = text.find(':');
    // A colon after the first of these belongs to the path, query or fragment, as in "a/b:c"; when
    // none is found, npos compares greater than any colon position.
    std::size_t firstDelimiter = text.find_first_of("/?#");
    // A single letter before the colon is a drive, not a scheme.
    if (colon != std::string::npos && colon > 1 && colon < firstDelimiter && isAsciiLetter(text[0])) {
        bool valid = true;
        for (std::size_t i = 1; i < colon; ++i) {
            char c = text[i];
            valid = valid && (isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        }
        if (valid) {
            parts.hasScheme = true;
            parts.scheme = text.substr(0, colon);
            position = colon + 1;
        }
    }
    if (text.compare(position, 2, "//") == 0) {
        std::size_t end = text.find_first_of("/?#", position + 2);
        if (end == std::string::npos)
            end = text.size();
        parts.hasAuthority = true;
        parts.authority = text.substr(position + 2, end - position - 2);
        position = end;
    }
    std::size_t pathEnd = text.find_first_of("?#", position);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();
    parts.path = text.substr(position, pathEnd - position);
    position = pathEnd;
    if (position < text.size() && text[position] == '?') {
        std::size_t end = text.find('#', position);
        if (end == std::string::npos)
            end = text.size();
        parts.hasQuery = true;
        parts.query = text.substr(position + 1, end - position - 1);
        position = end;
    }
    if (position < text.size() && text[position] == '#') {
        parts.hasFragment = true;
        parts.fragment = text.substr(position + 1);
    }
    return parts;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            // Both forms leave the slash that starts the next segment, and the last segment of the
            // output goes with its slash: output "/a/b" and input "/../c" become "/a" and "/c". An
            // output without a slash is emptied, so ".." cannot climb above the start.
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            std::size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Searching from 1 lets a leading slash travel with its segment; a search from 0 would
            // find that slash, move nothing and never end.
            std::size_t next = input.find('/', 1);
            if (next == std::string::npos)
                next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

// RFC 3986, 5.2.3.
std::string mergePaths(const UriParts& base, const std::string& relative) {
    if (base.hasAuthority && base.path.empty())
        return "/" + relative;
    // Keeps the base up to and including its last slash: "/music/x" with "a.mp3" gives
    // "/music/a.mp3".
    std::size_t slash = base.path.rfind('/');
    return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + relative;
}

// Spaces, the other characters that are unsafe in a URL, controls and "%".
std::string escapeUnsafe(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Escapes already in the text are escaped again, "%20" becoming "%2520", so callers pass
        // raw text. Bytes from 0x80 up stay as they are.
        bool unsafe = u <= 0x20 || u == 0x7F || std::string("\"<>\\^`{|}%").find(c) != std::string::npos;
        if (unsafe) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Cuts at the last separator beyond the root: "C:\a\b" gives "C:\a", "C:\a" gives "C:\" and "a"
// gives an empty text.
std::string RemoveFileSpec(const std::string& path) {
    const std::string input = beforeNul(path);
    if (!fitsPath(input))
        return path;
    const std::size_t root = rootLength(input);
    std::size_t separator = std::string::npos;
    // The index runs one past the character looked at, so the unsigned counter never has to go
    // below zero.
    for (std::size_t i = input.size(); i > root; --i) {
        if (isSeparator(input[i - 1])) {
            separator = i - 1;
            break;
        }
    }
    return input.substr(0, separator == std::string::npos ? root : separator);
}

std::string StripPath(const std::string& path) {
    const std::string input = beforeNul(path);
    if (input.empty() || !fitsPath(input))
        return std::string();
    // The last element starts after the last separator (or drive colon) that
    // is followed by something other than a separator; a trailing separator
    // therefore stays with its element.
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < input.size(); ++i) {
        bool boundary = isSeparator(input[i]) || (i == 1 && hasDrive(input));
        if (boundary && !isSeparator(input[i + 1]))
            start = i + 1;
    }
    std::string element = input.substr(start);
    // Drops one forward slash at most, so "/a/b/" gives "b" and "/" gives an empty text, while a
    // trailing backslash stays.
    if (!element.empty() && element.back() == '/')
        element.pop_back();
    return element;
}

std::string CombineUrl(const std::string& base, const std::string& relative) {
    std::string baseText = beforeNul(base);
    std::string relativeText = beforeNul(relative);
    if (baseText.empty() || !fitsPath(baseText) || !fitsPath(relativeText))
        return std::string();
    // The base names a folder; backslashes count as slashes, as for Windows URLs.
    if (!isSeparator(baseText.back()))
        baseText += '/';
    for (std::string* text : {&baseText, &relativeText})
        for (char& c : *text)
            if (c == '\\')
                c = '/';

    const UriParts b = splitUri(baseText);
    const UriParts r = splitUri(relativeText);
    UriParts t;
    // A scheme of its own makes the relative text a full URL, and nothing of the base is used.
    if (r.hasScheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            // With an empty path the base path stays, and its query too unless the relative text
            // brings one. Handling this case first also lets the other branch call front(), which
            // needs a non-empty path.
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                t.path = removeDotSegments(r.path.front() == '/' ? r.path : mergePaths(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
        t.hasFragment = r.hasFragment;
        t.fragment = r.fragment;
    }

    std::string out;
    if (t.hasScheme)
        out += t.scheme + ":";
    if (t.hasAuthority)
        out += "//" + t.authority;
    out += escapeUnsafe(t.path);
    if (t.hasQuery)
        out += "?" + escapeUnsafe(t.query);
    if (t.hasFragment)
        out += "#" + escapeUnsafe(t.fragment);
    // Checked again, since an escaped character grows from one to three and two inputs that fit
    // can join into a text that does not.
    return fitsPath(out) ? out : std::string();
}

std::string AppendPath(const std::string& path, const std::string& more) {
    const std::string folder = beforeNul(path);
    std::string addition = beforeNul(more);
    if (!fitsPath(folder) || !fitsPath(addition))
        return std::string();
    std::string joined;
    if (hasDrive(addition)) {
        // A full path of its own replaces the folder.
        joined = addition;
    } else {
        std::size_t skip = 0;
        // Leading separators are dropped so that the addition lands under the folder and not at
        // the root: "/a" and "/b" give "/a/b", and an empty folder gives "b".
        while (skip < addition.size() && isSeparator(addition[skip]))
            ++skip;
        addition.erase(0, skip);
        joined = folder;
        if (!joined.empty() && !addition.empty() && !isSeparator(joined.back()))
            joined += '/';
        joined += addition;
    }
    // Resolved after joining, so ".." in the addition climbs into the folder: "/a/b" with "../c"
    // gives "/a/c".
    std::string out = canonicalize(joined);
    return fitsPath(out) ? out : std::string();
}

std::string RemoveExtension(const std::string& path) {
    const std::string input = beforeNul(path);
    if (!fitsPath(input))
        return path;
    // The extension starts at the last dot of the last element, unless a space
    // follows that dot.
    std::size_t dot = std::string::npos;
    // A later space or separator forgets the dot: "v1.2 mix.mp3" gives "v1.2 mix", while "a.b/c"
    // and "a.b c" come back whole.
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (isSeparator(input[i]) || input[i] == ' ')
            dot = std::string::npos;
        else if (input[i] == '.')
            dot = i;
    }
    return dot == std::string::npos ? input : input.substr(0, dot);
}

std::string GetExtension(const std::string& path) {
    const std::string input = beforeNul(path);
    const std::string stem = RemoveExtension(input);
    // The added one stands for the dot, so "song.mp3" gives "mp3". "song." and "song" both fail
    // the test, as does a text too long for RemoveExtension, which comes back whole.
    if (stem.size() + 1 < input.size())
        return input.substr(stem.size() + 1);
    return std::string();
}

std::string UrlUnescape(const std::string& url) {
    const std::string input = beforeNul(url);
    if (Utf16Length(input) >= MaxUrlLength)
        return std::string();
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must be present, so "100%" and "%4" stay as they are and stoul below always
        // has a number to read.
        const bool escape = input[i] == '%' && i + 2 < input.size() &&
                            std::isxdigit(static_cast<unsigned char>(input[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(input[i + 2]));
        if (!escape) {
            out += input[i];
            continue;
        }
        const unsigned value = static_cast<unsigned>(std::stoul(input.substr(i + 1, 2), nullptr, 16));
        // An escaped NUL ends the text, as it ends a wide string.
        if (value == 0)
            break;
        // Each escape is converted by itself, so "%C3%A9" passes on two values, 0xC3 and 0xE9's
        // neighbour 0xA9, and not one joined character. The output is not read again: "%2541" ends
        // as "%41".
        appendCodePoint(out, value);
        i += 2;
    }
    return Utf16Length(out) < MaxUrlLength ? out : std::string();
}

}  // namespace PathHelper
}  // namespace MovaroWinToolkit
