#include "site/SiteTextHelpers.h"

#include "site/JsonHelpers.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/regex.hpp>
#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char* const kPasswordMarker = "&<!-- password omitted from log -->&";
const char* const kSecretMarker = "<!-- secret omitted from log -->";
// What a log line shows of one address or body: far more than any real one,
// while a page or a reply of megabytes stays out of the log.
constexpr std::size_t kLoggedTextLimit = 64 * 1024;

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

void maskSecretMembers(Json::Value& value) {
    if (value.isArray()) {
        for (Json::Value& element : value)
            maskSecretMembers(element);
    } else if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            if (isSecretMemberName(name))
                value[name] = kSecretMarker;
            else
                maskSecretMembers(value[name]);
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return static_cast<unsigned char>(lower) - 87;
}

}  // namespace

std::string formatJsonForLog(const std::string& text) {
    Json::Value root;
    if (!MV::JsonHelpers::parse(text, root))
        return text;
    Json::StyledWriter writer;
    return writer.write(root);
}

std::string urlEncode(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letterOrDigit || c == '~' || c == '!' || c == '*' || c == '(' || c == ')' || c == '\'') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02x", c);
            encoded += escape;
        }
    }
    return encoded;
}

std::string urlDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            decoded += static_cast<char>((high * 16 + (low & 0x0F)) & 0xFF);
            i += 2;
        } else if (c == '+') {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return decoded;
}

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
        hidden += kPasswordMarker;
        copied = field.end < text.size() ? field.end + 1 : field.end;
    }
    hidden.append(text, copied, std::string::npos);
    return boundForLog(hidden);
}

std::string boundForLog(const std::string& text) {
    if (text.size() <= kLoggedTextLimit)
        return text;
    return text.substr(0, kLoggedTextLimit) + "... [" + std::to_string(text.size() - kLoggedTextLimit) +
           " more bytes not logged]";
}

std::string hidePskInLog(const std::string& text) {
    static const boost::regex pattern("\\n(\\t*)[^\\n]*\"psk\"[^\\n]*\\t*=\\t*\"[A-Za-z0-9]+\"\\t*(?=\\n)");
    try {
        return boost::regex_replace(text, pattern, "\\n$1<!-- psk omitted from log -->");
    } catch (const std::exception&) {
        // Too complex to search: nothing of it may reach the log.
        return "<!-- text omitted from log -->";
    }
}

std::string hideSecretsInLog(const std::string& text) {
    Json::Value root;
    if (MV::JsonHelpers::parse(text, root)) {
        maskSecretMembers(root);
        return MV::JsonHelpers::writeCompact(root);
    }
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

}  // namespace MV
