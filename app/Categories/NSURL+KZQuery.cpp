/*
 * Reads, edits and rebuilds the query part of URLs, and turns typed text into a valid URL. Queries
 * are split into a ValueDictionary, optionally unescaped, and the functions that add, remove or
 * encode parameters write them back through stringByAppendingEncodedURLParams. Because they
 * unescape before that step, each value is escaped exactly once. The rebuilt parameters come out
 * in key order, not in the order they were written.
 */
#include <cctype>

#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"

namespace {

// Text whose escapes do not decode, such as "%FF%FE", is returned unchanged rather than lost.
std::string unescapedOrAsWritten(const std::string& text) {
    return stringByReplacingPercentEscapes(text).value_or(text);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Escapes every character a URL may not hold; well-formed escapes stay.
std::string escapeForURL(const std::string& text) {
    static const std::string allowed = "-._~:/?#[]@!$&'()*+,;=";
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool keep = std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos;
        // A percent sign stays only when two hex digits follow, and the bound is tested before
        // they are read. "%20" is kept, while the sign in "100%/a" becomes "%25".
        if (c == '%') keep = i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
        // isalnum depends on the locale and may accept high bytes, so the bytes of non-ASCII
        // characters are forced into escapes here.
        if (c >= 0x80) keep = false;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: the bytes C3 A9 become "%C3%A9".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace

ValueDictionary urlParametersAsDictionaryReplacingEscapes(const NSURL& url, bool replaceEscapes) {
    ValueDictionary parameters = nameValuesSeparatedBy(url.query().value_or(""), "&");
    if (!replaceEscapes) return parameters;
    ValueDictionary unescaped;
    // Two names can become equal once unescaped; the later one in key order then wins. "%61=1&a=2"
    // leaves a=2, since "%" sorts before "a".
    for (const auto& [name, value] : parameters) unescaped[unescapedOrAsWritten(name)] = unescapedOrAsWritten(value.stringValue());
    return unescaped;
}

std::optional<std::string> valueForParameter(const NSURL& url, const std::string& name, bool replaceEscapes) {
    ValueDictionary parameters = urlParametersAsDictionaryReplacingEscapes(url, replaceEscapes);
    // The name must be in the same form as the keys: unescaped when replaceEscapes is true,
    // otherwise as written in the URL.
    auto found = parameters.find(name);
    if (found == parameters.end()) return std::nullopt;
    return found->second.stringValue();
}

std::optional<std::string> valueForParameter(const NSURL& url, const std::string& name) {
    return valueForParameter(url, name, false);
}

std::string stringByAppendingEncodedURLParams(const ValueDictionary& params, const std::string& urlString) {
    std::string result = urlString;
    bool hasQuery = NSURL::URLWithString(urlString).query().has_value();
    for (const auto& [name, value] : params) {
        // Only the first parameter can need "?"; from then on hasQuery is true and "&" separates
        // the rest.
        result += hasQuery ? "&" : "?";
        hasQuery = true;
        result += URLEncodedString(name) + "=" + URLEncodedString(value.stringValue());
    }
    return result;
}

NSURL URLByAddingQueryParams(const NSURL& url, const ValueDictionary& params) {
    if (params.empty()) return url;
    ValueDictionary parameters = urlParametersAsDictionaryReplacingEscapes(url, true);
    // Assignment lets a new value replace an existing one of the same name.
    for (const auto& [name, value] : params) parameters[name] = value;
    const std::string& text = url.absoluteString();
    return NSURL::URLWithString(stringByAppendingEncodedURLParams(parameters, text.substr(0, text.find('?'))));
}

NSURL URLByRemovingQueryParams(const NSURL& url, const std::vector<std::string>& names) {
    if (names.empty()) return url;
    ValueDictionary parameters = urlParametersAsDictionaryReplacingEscapes(url, true);
    for (const std::string& name : names) parameters.erase(name);
    const std::string& text = url.absoluteString();
    // If no parameter is left, nothing is appended and the result has no "?" at all.
    return NSURL::URLWithString(stringByAppendingEncodedURLParams(parameters, text.substr(0, text.find('?'))));
}

std::optional<std::string> sortedQuery(const NSURL& url) {
    // No query gives nullopt, while a bare "?" gives an empty string.
    if (!url.query()) return std::nullopt;
    std::string query;
    // The dictionary's keys are ordered by byte comparison.
    for (const auto& [name, value] : urlParametersAsDictionaryReplacingEscapes(url, false)) {
        if (!query.empty()) query += '&';
        // The "=" is always written, so a parameter without a value, "Z", becomes "Z=".
        query += name + "=" + value.stringValue();
    }
    return query;
}

NSURL encodedURLWithString(const std::string& text) {
    std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return NSURL();
    std::string scheme = text.substr(0, schemeEnd);
    std::string rest = text.substr(schemeEnd + 3);
    // The fragment is cut first, because a "?" or "/" inside it would otherwise be taken for the
    // start of the query or path.
    rest = rest.substr(0, rest.find('#'));
    std::size_t question = rest.find('?');
    std::string query = question == std::string::npos ? "" : rest.substr(question + 1);
    std::string beforeQuery = rest.substr(0, question);
    std::size_t slash = beforeQuery.find('/');
    std::string authority = beforeQuery.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : beforeQuery.substr(slash);
    // Drops credentials up to the last "@": "user:pw@host:8080" leaves "host:8080".
    if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    std::string port;
    // A colon with a "]" after it lies inside a bracketed IPv6 address. "[::1]" therefore has no
    // port, while "[::1]:80" has port 80.
    if (std::size_t colon = authority.rfind(':');
        colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return NSURL();
        }
    }
    if (host.empty()) return NSURL();
    std::string result = scheme + "://" + escapeForURL(host);
    // The loop above admitted digits only and nine of them fit an unsigned long, so stoul cannot
    // throw. Leading zeros disappear: "080" becomes 80.
    if (!port.empty()) result += ":" + std::to_string(std::stoul(port.substr(0, 9)));
    result += escapeForURL(path);
    ValueDictionary parameters;
    for (const auto& [name, value] : nameValuesSeparatedBy(query, "&")) {
        // Unescaping first gives typed and already escaped text the same result: "a b" and "a%20b"
        // both end as "a%20b".
        parameters[unescapedOrAsWritten(name)] = unescapedOrAsWritten(value.stringValue());
    }
    return NSURL::URLWithString(stringByAppendingEncodedURLParams(parameters, result));
}
