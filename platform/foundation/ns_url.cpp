#include "platform/foundation/ns_url.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters allowed anywhere in a URL text (RFC 3986 reserved and unreserved, and "%").
bool isURLCharacter(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
    case '+': case ',': case ';': case '=': case '%':
        return true;
    default:
        return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Removes "." and ".." segments (RFC 3986 section 5.2.4).
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t i = 0;
    bool absolute = !path.empty() && path[0] == '/';
    bool trailingSlash = false;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string segment = path.substr(i, j - i);
        bool last = j == path.size();
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            if (!out.empty()) out.pop_back();
            trailingSlash = last;
        } else if (!(segment.empty() && i == 0 && absolute)) {
            out.push_back(segment);
            trailingSlash = false;
        }
        i = j + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k) result += '/';
        result += out[k];
    }
    if (trailingSlash && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

}  // namespace

std::optional<std::string> percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string percentEncode(const std::string& text, const std::string& keep) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> formDecode(std::string text) {
    for (char& c : text) {
        if (c == '+') c = ' ';
    }
    return percentDecode(text);
}

std::vector<QueryPair> queryPairs(const std::string& text) {
    std::vector<QueryPair> pairs;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        if (end > start) {
            const std::string piece = text.substr(start, end - start);
            const std::size_t equals = piece.find('=');
            if (equals == std::string::npos) {
                pairs.push_back({piece, "", false});
            } else {
                pairs.push_back({piece.substr(0, equals), piece.substr(equals + 1), true});
            }
        }
        start = end + 1;
    }
    return pairs;
}

std::optional<std::string> queryValue(const std::string& text, const std::string& name) {
    for (const QueryPair& pair : queryPairs(text)) {
        if (pair.hasValue && pair.name == name) return pair.value;
    }
    return std::nullopt;
}

NSURL NSURL::parse(const std::string& text) {
    NSURL url;
    if (text.empty()) return url;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isURLCharacter(c)) return NSURL();
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)) {
            return NSURL();
        }
    }
    std::string rest = text;
    std::size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        url.fragment_ = rest.substr(hash + 1);
        rest.erase(hash);
    }
    std::size_t colon = rest.find(':');
    std::size_t firstDelimiter = rest.find_first_of("/?");
    if (colon != std::string::npos && colon > 0 && (firstDelimiter == std::string::npos || colon < firstDelimiter)) {
        std::string scheme = rest.substr(0, colon);
        bool valid = std::isalpha(static_cast<unsigned char>(scheme[0]));
        for (char c : scheme) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') valid = false;
        }
        if (valid) {
            url.scheme_ = scheme;
            rest.erase(0, colon + 1);
        }
    }
    std::size_t question = rest.find('?');
    if (question != std::string::npos) {
        url.query_ = rest.substr(question + 1);
        rest.erase(question);
    }
    if (rest.rfind("//", 0) == 0) {
        url.hasAuthority_ = true;
        std::size_t end = rest.find('/', 2);
        std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest = end == std::string::npos ? "" : rest.substr(end);
        std::size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string info = authority.substr(0, at);
            authority.erase(0, at + 1);
            std::size_t sep = info.find(':');
            url.user_ = percentDecode(info.substr(0, sep)).value_or("");
            if (sep != std::string::npos) url.password_ = percentDecode(info.substr(sep + 1)).value_or("");
        }
        std::string hostPort = authority;
        std::size_t portColon = std::string::npos;
        if (!hostPort.empty() && hostPort[0] == '[') {
            std::size_t close = hostPort.find(']');
            if (close == std::string::npos) return NSURL();
            url.host_ = hostPort.substr(1, close - 1);
            if (close + 1 < hostPort.size()) {
                if (hostPort[close + 1] != ':') return NSURL();
                portColon = close + 1;
            }
        } else {
            if (hostPort.find_first_of("[]") != std::string::npos) return NSURL();
            portColon = hostPort.find(':');
            url.host_ = percentDecode(hostPort.substr(0, portColon)).value_or("");
        }
        if (portColon != std::string::npos) {
            std::string port = hostPort.substr(portColon + 1);
            if (!port.empty()) {
                if (port.size() > 5) return NSURL();
                for (char c : port) {
                    if (!std::isdigit(static_cast<unsigned char>(c))) return NSURL();
                }
                int value = std::stoi(port);
                if (value > 65535) return NSURL();
                url.port_ = value;
            }
        }
    } else if (text.find_first_of("[]") != std::string::npos) {
        return NSURL();
    }
    url.path_ = rest;
    url.text_ = text;
    return url;
}

NSURL NSURL::URLWithString(const std::string& text) {
    return parse(text);
}

NSURL NSURL::URLWithStringRelativeToURL(const std::string& text, const NSURL& base) {
    NSURL reference = parse(text);
    if (!reference && !text.empty()) return NSURL();
    if (!base) return reference;
    if (text.empty()) return base;
    if (!reference.scheme_.empty()) return reference;

    std::string result = base.scheme_ + ":";
    auto authorityText = [](const NSURL& u) {
        std::string s = u.text_;
        std::size_t start = u.scheme_.empty() ? 0 : u.scheme_.size() + 1;
        std::size_t end = s.find('/', start + 2);
        std::size_t q = s.find_first_of("?#", start + 2);
        if (end == std::string::npos || (q != std::string::npos && q < end)) end = q;
        return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    std::string path;
    std::optional<std::string> query;
    if (reference.hasAuthority_) {
        result += authorityText(reference);
        path = removeDotSegments(reference.path_);
        query = reference.query_;
    } else {
        if (base.hasAuthority_) result += authorityText(base);
        if (reference.path_.empty()) {
            path = base.path_;
            query = reference.query_ ? reference.query_ : base.query_;
        } else {
            if (reference.path_[0] == '/') {
                path = removeDotSegments(reference.path_);
            } else {
                std::string merged;
                if (base.hasAuthority_ && base.path_.empty()) {
                    merged = "/" + reference.path_;
                } else {
                    std::size_t slash = base.path_.rfind('/');
                    merged = (slash == std::string::npos ? "" : base.path_.substr(0, slash + 1)) + reference.path_;
                }
                path = removeDotSegments(merged);
            }
            query = reference.query_;
        }
    }
    result += path;
    if (query) result += "?" + *query;
    if (reference.fragment_) result += "#" + *reference.fragment_;
    return parse(result);
}

NSURL NSURL::fileURLWithPath(const std::string& path) {
    std::error_code ec;
    bool isDirectory = std::filesystem::is_directory(path, ec);
    return fileURLWithPathIsDirectory(path, isDirectory);
}

NSURL NSURL::fileURLWithPathIsDirectory(const std::string& path, bool isDirectory) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        absolute = (std::filesystem::current_path(ec) / path).string();
    }
    if (isDirectory && absolute.back() != '/') absolute += '/';
    return parse("file://" + percentEncode(absolute, "/!$&'()*+,;=:@"));
}

std::string NSURL::path() const {
    std::string decoded = percentDecode(path_).value_or(path_);
    if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

std::string NSURL::resourceSpecifier() const {
    std::size_t start = scheme_.empty() ? 0 : scheme_.size() + 1;
    std::size_t hash = text_.find('#');
    return text_.substr(start, hash == std::string::npos ? std::string::npos : hash - start);
}

bool NSURL::isFileURL() const {
    if (scheme_.size() != 4) return false;
    std::string lower;
    for (char c : scheme_) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "file";
}

std::string NSURL::lastPathComponent() const {
    std::string p = path();
    if (p == "/") return p;
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string NSURL::pathExtension() const {
    std::string last = lastPathComponent();
    std::size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

NSURL NSURL::withPath(const std::string& encodedPath) const {
    std::string result;
    if (!scheme_.empty()) result = scheme_ + ":";
    if (hasAuthority_) {
        std::size_t start = result.size();
        std::size_t end = text_.find('/', start + 2);
        std::size_t q = text_.find_first_of("?#", start + 2);
        if (end == std::string::npos || (q != std::string::npos && q < end)) end = q;
        result += text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    result += encodedPath;
    if (query_) result += "?" + *query_;
    if (fragment_) result += "#" + *fragment_;
    return parse(result);
}

NSURL NSURL::URLByAppendingPathComponent(const std::string& component) const {
    std::string p = path_;
    if (p.empty() || p.back() != '/') p += '/';
    return withPath(p + percentEncode(component, "!$&'()*+,;=:@"));
}

NSURL NSURL::URLByDeletingLastPathComponent() const {
    std::string p = path_;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return withPath("./");
    return withPath(p.substr(0, slash + 1));
}

NSURL NSURL::URLByAppendingPathExtension(const std::string& extension) const {
    std::string p = path_;
    bool directory = p.size() > 1 && p.back() == '/';
    if (directory) p.pop_back();
    p += "." + percentEncode(extension, "");
    if (directory) p += '/';
    return withPath(p);
}

NSURL NSURL::URLByDeletingPathExtension() const {
    std::string p = path_;
    bool directory = p.size() > 1 && p.back() == '/';
    if (directory) p.pop_back();
    std::size_t slash = p.rfind('/');
    std::size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) p.erase(dot);
    if (directory) p += '/';
    return withPath(p);
}
