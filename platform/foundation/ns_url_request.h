#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class NSInputStream;

// Header names compare without regard to case, as HTTP wants; the name keeps the spelling it was
// first set with.
struct NSHTTPHeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using NSHTTPHeaderFields = std::map<std::string, std::string, NSHTTPHeaderNameLess>;

enum NSURLRequestCachePolicy : int {
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
};

// An HTTP request: URL, method ("GET" unless set), idle time-out in seconds (60 unless set), cache
// policy, headers and a body given as bytes or as a stream read while the request is sent. The loading
// layer keeps no response cache, so the cache policy is carried but changes nothing. The body's bytes
// are immutable and shared by copies of the request, so a large body is never duplicated on its way
// to the connection.
class NSMutableURLRequest {
public:
    NSMutableURLRequest() = default;
    explicit NSMutableURLRequest(NSURL url, NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
                                 double timeoutInterval = 60.0)
        : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

    const NSURL& URL() const { return url_; }
    void setURL(NSURL url) { url_ = std::move(url); }
    const std::string& HTTPMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }

    const NSHTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
    // Replaces the header's value; an empty value is kept as a header with no value.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& name);
    void removeHTTPHeaderField(const std::string& name);
    // Joins the value to an existing one with ",".
    void addValueForHTTPHeaderField(const std::string& value, const std::string& name);

    const NSData& HTTPBody() const;
    // The body's shared bytes; none when there is no body.
    const std::shared_ptr<const NSData>& HTTPBodyBytes() const { return body_; }
    // Setting a body drops a body stream, and the other way round.
    void setHTTPBody(NSData body);
    // Shares the bytes instead of copying them; none is an empty body.
    void setHTTPBody(std::shared_ptr<const NSData> body);
    const std::shared_ptr<NSInputStream>& HTTPBodyStream() const { return bodyStream_; }
    void setHTTPBodyStream(std::shared_ptr<NSInputStream> stream);

private:
    NSURL url_;
    std::string method_ = "GET";
    NSURLRequestCachePolicy cachePolicy_ = NSURLRequestUseProtocolCachePolicy;
    double timeoutInterval_ = 60.0;
    NSHTTPHeaderFields headers_;
    std::shared_ptr<const NSData> body_;
    std::shared_ptr<NSInputStream> bodyStream_;
};

using NSURLRequest = NSMutableURLRequest;

// The answer of an HTTP server as far as the headers go.
class NSHTTPURLResponse {
public:
    NSHTTPURLResponse(NSURL url, int statusCode, NSHTTPHeaderFields headers);

    const NSURL& URL() const { return url_; }
    int statusCode() const { return statusCode_; }
    const NSHTTPHeaderFields& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
    // The Content-Length, or -1 when the server gave none (or a chunked body).
    long long expectedContentLength() const { return expectedContentLength_; }
    // The Content-Type without its parameters, lower-cased; "" without one.
    const std::string& MIMEType() const { return mimeType_; }
    // The charset parameter of the Content-Type, lower-cased; "" without one.
    const std::string& textEncodingName() const { return textEncodingName_; }
    // The Content-Disposition's file name, else the URL's last path component, else "Unknown".
    std::string suggestedFilename() const;

    // The status code as a short English phrase ("not found").
    static std::string localizedStringForStatusCode(int statusCode);

private:
    NSURL url_;
    int statusCode_;
    NSHTTPHeaderFields headers_;
    long long expectedContentLength_ = -1;
    std::string mimeType_;
    std::string textEncodingName_;
};

using NSHTTPURLResponsePtr = std::shared_ptr<NSHTTPURLResponse>;
