/*
 * Carries the data of an HTTP exchange: a request that is edited before it is sent, and a response
 * that is interpreted once when it is built. Both keep their headers in a map whose ordering
 * ignores case, so lookups go through find and any spelling reaches the same entry. The response
 * constructor derives the length, MIME type and charset from those headers and stores them, while
 * the file name is worked out on each call. The request holds its body as bytes or as a stream,
 * and setting one clears the other.
 */
#include "platform/foundation/ns_url_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lowercasedRequestText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips spaces and tabs at both ends. Text of nothing else gives "", which is handled first
// because there is no first character to cut from.
std::string trimmedRequestText(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> headerValue(const NSHTTPHeaderFields& headers, const std::string& name) {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// The value of a parameter ("filename") of a header value such as Content-Disposition.
std::optional<std::string> headerParameter(const std::string& value, const std::string& parameter) {
    // Walks the pieces between semicolons. For attachment; FileName="a.mp4" the first piece has no
    // "=" and is passed over; the second matches "filename" and gives a.mp4 without its quotes.
    // Only the header's side is lower-cased, so callers must pass the parameter in lower case.
    std::size_t start = 0;
    while (start < value.size()) {
        auto end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string part = trimmedRequestText(value.substr(start, end - start));
        auto equals = part.find('=');
        if (equals != std::string::npos && lowercasedRequestText(trimmedRequestText(part.substr(0, equals))) == parameter) {
            std::string v = trimmedRequestText(part.substr(equals + 1));
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
        // After the last piece end equals the size, so start passes it and the loop ends.
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Two names are the same key when neither sorts before the other, so "Content-Length" and
// "content-length" share one entry.
bool NSHTTPHeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

std::optional<std::string> NSMutableURLRequest::valueForHTTPHeaderField(const std::string& name) const {
    return headerValue(headers_, name);
}

void NSMutableURLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& name) {
    auto it = headers_.find(name);
    if (it == headers_.end()) {
        headers_.emplace(name, value);
    } else {
        // Assigning through the iterator leaves the key alone, which is what preserves the first
        // spelling.
        it->second = value;
    }
}

void NSMutableURLRequest::removeHTTPHeaderField(const std::string& name) {
    headers_.erase(name);
}

void NSMutableURLRequest::addValueForHTTPHeaderField(const std::string& value, const std::string& name) {
    auto it = headers_.find(name);
    if (it == headers_.end()) {
        headers_.emplace(name, value);
    } else {
        it->second += "," + value;
    }
}

// Returns a reference, so the no-body case needs an object that outlives the call; the static one
// serves every request.
const NSData& NSMutableURLRequest::HTTPBody() const {
    static const NSData empty;
    return body_ ? *body_ : empty;
}

void NSMutableURLRequest::setHTTPBody(NSData body) {
    // Goes through the shared overload, so the rules on empty bodies and on dropping the stream
    // are kept in one place.
    setHTTPBody(body.empty() ? nullptr : std::make_shared<const NSData>(std::move(body)));
}

void NSMutableURLRequest::setHTTPBody(std::shared_ptr<const NSData> body) {
    // Empty bytes are stored as null, so a non-null body_ always has content.
    body_ = body && !body->empty() ? std::move(body) : nullptr;
    bodyStream_.reset();
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<NSInputStream> stream) {
    bodyStream_ = std::move(stream);
    body_.reset();
}

NSHTTPURLResponse::NSHTTPURLResponse(NSURL url, int statusCode, NSHTTPHeaderFields headers)
    : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {
    if (auto length = headerValue(headers_, "Content-Length")) {
        long long n = 0;
        auto text = trimmedRequestText(*length);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole trimmed text must be a number: "12x" stops early, "-5" is negative and an
        // overflowing value reports an error, and each leaves the length at -1.
        if (error == std::errc() && end == text.data() + text.size() && n >= 0) expectedContentLength_ = n;
    }
    if (auto type = headerValue(headers_, "Content-Type")) {
        // Without a semicolon find gives npos and the whole value is taken. "Text/HTML;
        // charset=UTF-8" is stored as text/html and utf-8.
        mimeType_ = lowercasedRequestText(trimmedRequestText(type->substr(0, type->find(';'))));
        textEncodingName_ = lowercasedRequestText(headerParameter(*type, "charset").value_or(""));
    }
}

std::optional<std::string> NSHTTPURLResponse::valueForHTTPHeaderField(const std::string& name) const {
    return headerValue(headers_, name);
}

std::string NSHTTPURLResponse::suggestedFilename() const {
    if (auto disposition = headerValue(headers_, "Content-Disposition")) {
        if (auto name = headerParameter(*disposition, "filename")) {
            // Only the last component: a server's answer never chooses the folder.
            auto slash = name->find_last_of("/\\");
            // Both kinds of slash separate folders here, so dir\a.mp4 and dir/a.mp4 each give
            // a.mp4.
            std::string last = slash == std::string::npos ? *name : name->substr(slash + 1);
            // A name ending in a slash leaves nothing, and "." and ".." name folders; these fall
            // through to the URL.
            if (!last.empty() && last != "." && last != "..") return last;
        }
    }
    std::string last = url_.lastPathComponent();
    if (!last.empty() && last != "/") return last;
    return "Unknown";
}

std::string NSHTTPURLResponse::localizedStringForStatusCode(int statusCode) {
    // Exact codes are tried before the ranges, so 404 gives "not found" while 418 falls to "client
    // error".
    switch (statusCode) {
        case 200: return "no error";
        case 201: return "created";
        case 204: return "no content";
        case 206: return "partial content";
        case 301: return "moved permanently";
        case 302: return "found";
        case 304: return "not modified";
        case 400: return "bad request";
        case 401: return "unauthorized";
        case 403: return "forbidden";
        case 404: return "not found";
        case 500: return "internal server error";
        case 503: return "service unavailable";
        default: break;
    }
    if (statusCode >= 200 && statusCode < 300) return "success";
    if (statusCode >= 300 && statusCode < 400) return "redirected";
    if (statusCode >= 400 && statusCode < 500) return "client error";
    if (statusCode >= 500 && statusCode < 600) return "server error";
    return "informational";
}
