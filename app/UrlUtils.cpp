#include "app/UrlUtils.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdio>
#include <vector>

bool UrlUtils::hasQueryParameter(const std::string& url, const std::string& name) {
    const std::string::size_type question = url.rfind('?');
    if (question == std::string::npos)
        return false;
    return url.find(name + "=", question + 1) != std::string::npos;
}

std::string UrlUtils::addQueryParameter(const std::string& url, const std::string& name, const std::string& value) {
    std::string result = url;
    if (result.find('?') != std::string::npos) {
        result += '&';
    } else {
        if (!result.empty() && result.back() == '/')
            result.pop_back();
        result += '?';
    }
    return result + name + "=" + value;
}

std::string UrlUtils::getQueryParameter(const std::string& url, const std::string& name) {
    const std::string::size_type question = url.rfind('?');
    if (url.empty() || name.empty() || question == std::string::npos)
        return std::string();
    std::vector<std::string> pieces;
    const std::string query = url.substr(question + 1);
    boost::algorithm::split(pieces, query, [](char c) { return c == '&'; });
    const std::string prefix = name + "=";
    for (const std::string& piece : pieces) {
        if (boost::algorithm::istarts_with(piece, prefix))
            return piece.substr(prefix.size());
    }
    return std::string();
}

std::string UrlUtils::percentEncode(const std::string& value) {
    std::string encoded;
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}
