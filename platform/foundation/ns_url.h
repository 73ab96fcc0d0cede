#pragma once

#include <optional>
#include <string>
#include <vector>

// A URL value. A default-constructed URL is the null URL (tests false).
// Parsing follows RFC 3986's generic syntax: scheme ":" ["//" authority] path ["?" query] ["#" fragment].
class NSURL {
public:
    NSURL() = default;

    // Null when the text is empty, holds characters a URL may not (spaces, controls, non-ASCII,
    // unbalanced brackets) or has a malformed scheme, port or percent escape.
    static NSURL URLWithString(const std::string& text);
    // Resolves a reference against a base URL (RFC 3986 section 5); null when either is invalid.
    static NSURL URLWithStringRelativeToURL(const std::string& text, const NSURL& base);
    // A "file" URL of an absolute path (a relative path is taken from the current directory);
    // characters outside the path set are percent-encoded.
    static NSURL fileURLWithPath(const std::string& path);
    static NSURL fileURLWithPathIsDirectory(const std::string& path, bool isDirectory);

    explicit operator bool() const { return !text_.empty(); }
    bool isNull() const { return text_.empty(); }

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }  // as written
    const std::string& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    // The path with percent escapes decoded; "" when the URL has none.
    std::string path() const;
    // The path as written, escapes kept.
    const std::string& percentEncodedPath() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    // Everything after "scheme:" up to the fragment.
    std::string resourceSpecifier() const;

    bool isFileURL() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    NSURL URLByAppendingPathComponent(const std::string& component) const;
    NSURL URLByDeletingLastPathComponent() const;
    NSURL URLByAppendingPathExtension(const std::string& extension) const;
    NSURL URLByDeletingPathExtension() const;

    bool operator==(const NSURL& other) const { return text_ == other.text_; }
    bool operator<(const NSURL& other) const { return text_ < other.text_; }

private:
    static NSURL parse(const std::string& text);
    NSURL withPath(const std::string& encodedPath) const;

    std::string text_;
    std::string scheme_;
    bool hasAuthority_ = false;
    std::string user_;
    std::string password_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Percent-decodes text; null when an escape is malformed.
std::optional<std::string> percentDecode(const std::string& text);
// Percent-encodes every byte outside the unreserved set and the given extra characters.
std::string percentEncode(const std::string& text, const std::string& keep);
// Form decoding: "+" is a space, then percent escapes; null when an escape is malformed.
std::optional<std::string> formDecode(std::string text);

// One "name=value" piece of a query or form body as it is written (nothing unescaped); a piece
// without "=" has an empty value and `hasValue` false.
struct QueryPair {
    std::string name;
    std::string value;
    bool hasValue = false;
};
// The non-empty "&"-separated pieces of a query or form body, in order.
std::vector<QueryPair> queryPairs(const std::string& text);
// The value of the first piece with "=" called `name`, as it is written; none when there is none.
std::optional<std::string> queryValue(const std::string& text, const std::string& name);
