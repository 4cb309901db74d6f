#include "toolkit/LogMask.h"

#include "toolkit/BoundedLogText.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

const char* const kPasswordMarker = "<!-- password omitted from log -->";
const char* const kSecretMarker = "<!-- secret omitted from log -->";
const char* const kPskMarker = "<!-- psk omitted from log -->";

// A form field: its start and its end (the next "&" or the end of the text).
struct FormField {
    std::size_t begin;
    std::size_t end;
};

// The fields whose name (the text up to "=") the predicate picks. A field
// begins at the start of the text, after "&", or after a "?" in a field that
// was not picked, so that an address's query is searched as well while a
// picked value may hold any character but "&". One pass over the text: each
// search runs forward inside its field only, and a name is looked at in place.
template <typename Predicate>
std::vector<FormField> pickFormFields(const std::string& text, Predicate picks) {
    std::vector<FormField> picked;
    const char* const data = text.data();
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('&', begin), text.size());
        // The first "=" at or after the name's start; every later start of
        // this field that comes before it shares it.
        std::size_t equals = begin;
        for (std::size_t start = begin; start <= end;) {
            if (equals < start)
                equals = start;
            equals = static_cast<std::size_t>(std::find(data + equals, data + end, '=') - data);
            if (equals == end)
                break;
            if (picks(std::string_view(data + start, equals - start))) {
                picked.push_back(FormField{start, end});
                break;
            }
            const std::size_t question = static_cast<std::size_t>(std::find(data + start, data + end, '?') - data);
            if (question == end)
                break;
            start = question + 1;
        }
        begin = end + 1;
    }
    return picked;
}

bool isSecretFieldName(std::string_view name) {
    return boost::iequals(name, "access_token") || boost::iequals(name, "refresh_token");
}

bool isSecretMemberName(const std::string& name) {
    const std::string lower = boost::to_lower_copy(name);
    return lower == "access_token" || lower == "refresh_token" || lower == "accesstoken" ||
           lower == "refreshtoken" || lower == "key" || lower == "psk";
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A line (without its line feeds) that sets a name "psk" with "=" to a quoted
// run of letters and digits: read from its end, where the value is, so that
// each line is looked at a fixed number of times whatever it holds.
bool isPskLine(std::string_view line) {
    const std::size_t end = line.find_last_not_of('\t');
    if (end == std::string_view::npos || line[end] != '"')
        return false;
    std::size_t quote = end;
    while (quote > 0 && isAsciiLetterOrDigit(line[quote - 1]))
        --quote;
    if (quote == end || quote < 2 || line[quote - 1] != '"')
        return false;
    const std::size_t equals = line.find_last_not_of('\t', quote - 2);
    if (equals == std::string_view::npos || line[equals] != '=')
        return false;
    const std::size_t name = line.find("\"psk\"");
    return name != std::string_view::npos && name + 5 <= equals;
}

}  // namespace

namespace MV {

std::string hidePasswordsInLog(const std::string& text) {
    const std::vector<FormField> fields =
        pickFormFields(text, [](std::string_view name) { return boost::istarts_with(name, "pass"); });
    std::string hidden;
    std::size_t copied = 0;
    for (const FormField& field : fields) {
        // The marker brings its own ampersands in place of the field's.
        std::size_t from = field.begin;
        if (from > copied && text[from - 1] == '&')
            --from;
        hidden.append(text, copied, from - copied);
        hidden += std::string("&") + kPasswordMarker + "&";
        copied = field.end < text.size() ? field.end + 1 : field.end;
    }
    hidden.append(text, copied, std::string::npos);
    return boundForLog(hidden);
}

std::string hidePasswordsAnywhereInLog(const std::string& url) {
    const std::string text = hidePasswordsInLog(url);
    std::string hidden;
    std::size_t copied = 0;
    std::size_t name = 0;
    while (name < text.size()) {
        std::size_t end = name;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        const bool picked = end < text.size() && text[end] == '=' &&
                            boost::algorithm::istarts_with(text.substr(name, end - name), "pass");
        if (picked) {
            // The value runs to the next field or the fragment.
            end = std::min(text.find_first_of("&#", end), text.size());
            hidden.append(text, copied, name - copied);
            hidden += kPasswordMarker;
            copied = end;
        }
        // A name begins only after a character that cannot be part of one.
        name = end == name ? end + 1 : end;
    }
    hidden.append(text, copied, std::string::npos);
    return hidden;
}

std::string boundForLog(const std::string& text) {
    BoundedLogText bounded;
    bounded.append(text);
    return bounded.text();
}

std::string hidePskInLog(const std::string& text) {
    // Only a line with a line feed on both sides is masked: the first line of
    // the text never is, and the last only when a line feed ends it.
    std::string hidden;
    std::size_t copied = 0;
    for (std::size_t feed = text.find('\n'); feed != std::string::npos;) {
        const std::size_t begin = feed + 1;
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            break;
        const std::string_view line(text.data() + begin, end - begin);
        if (isPskLine(line)) {
            hidden.append(text, copied, begin - copied);
            hidden.append(std::min(line.find_first_not_of('\t'), line.size()), '\t');
            hidden += kPskMarker;
            copied = end;
        }
        feed = end;
    }
    hidden.append(text, copied, std::string::npos);
    return hidden;
}

std::string hideSecretFieldsInLog(const std::string& text) {
    const std::vector<FormField> fields = pickFormFields(text, isSecretFieldName);
    std::string hidden;
    std::size_t copied = 0;
    for (const FormField& field : fields) {
        const std::size_t value = text.find('=', field.begin) + 1;
        hidden.append(text, copied, value - copied);
        hidden += kSecretMarker;
        copied = field.end;
    }
    hidden.append(text, copied, std::string::npos);
    return hidden;
}

void hideSecretMembers(Json::Value& value) {
    if (value.isArray()) {
        for (Json::Value& element : value)
            hideSecretMembers(element);
    } else if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            if (isSecretMemberName(name))
                value[name] = kSecretMarker;
            else
                hideSecretMembers(value[name]);
        }
    }
}

}  // namespace MV
