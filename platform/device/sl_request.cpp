/*
 * Turns a method, a URL and a parameter map into an HTTP request, signs it when an account is set,
 * and sends it from a global queue. preparedURLRequest() encodes the parameters first, places them
 * in the URL or the body, and only then signs, because the signature covers the final form of
 * both.
 */
#include "platform/device/sl_request.h"

#include <cctype>
#include <cstdio>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/network/digest.h"

namespace {

// Percent-encodes each byte outside letters, digits and "-_.~", so "a b&c" becomes "a%20b%26c".
// The loop uses unsigned char because isalnum is undefined for negative values.
std::string formEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

const char* methodName(SLRequestMethod method) {
    switch (method) {
    case SLRequestMethodPOST: return "POST";
    case SLRequestMethodDELETE: return "DELETE";
    case SLRequestMethodGET: break;
    }
    return "GET";
}

}  // namespace

std::shared_ptr<SLRequest> SLRequest::requestForServiceType(const std::string&, SLRequestMethod method, const NSURL& url,
                                                            std::map<std::string, std::string> parameters) {
    return std::make_shared<SLRequest>(method, url, std::move(parameters));
}

SLRequest::SLRequest(SLRequestMethod method, NSURL url, std::map<std::string, std::string> parameters)
    : method_(method), url_(std::move(url)), parameters_(std::move(parameters)) {}

std::string SLRequest::signature(const std::string& credential, const std::string& method, const std::string& url,
                                 const std::string& body) {
    const std::string message = method + "&" + url + "&" + body;
    return hexString(hmacSHA256Digest(credential, message.data(), message.size()));
}

NSURLRequest SLRequest::preparedURLRequest() const {
    std::string form;
    // The map iterates in name order, so equal parameters give equal text: b=2 and a=1 yield
    // "a=1&b=2". Encoding names and values keeps a "&" or "=" inside them from being read as a
    // separator.
    for (const auto& [name, value] : parameters_) form += (form.empty() ? "" : "&") + formEncoded(name) + "=" + formEncoded(value);
    std::string url = url_.absoluteString();
    std::string body;
    if (method_ == SLRequestMethodPOST) body = form;
    else if (!form.empty()) url += (url_.query() ? "&" : "?") + form;
    NSURLRequest request(NSURL::URLWithString(url));
    request.setHTTPMethod(methodName(method_));
    if (method_ == SLRequestMethodPOST) {
        request.setHTTPBody(NSData(body.begin(), body.end()));
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    }
    // Signs the same url and body strings that were put into the request; changing either after
    // this point would make the signature mismatch.
    if (account_) {
        const std::string credential = account_->credentialToken().value_or("");
        request.setValueForHTTPHeaderField("KZSign account=\"" + account_->identifier() + "\", signature=\"" +
                                               signature(credential, methodName(method_), url, body) + "\"",
                                           "Authorization");
    }
    return request;
}

void SLRequest::performRequestWithHandler(Handler handler) {
    // Built before the hand-over, so the queued block owns its request and does not need this
    // object to stay alive or unchanged.
    NSURLRequest request = preparedURLRequest();
    DispatchQueue::global()->async([request = std::move(request), handler = std::move(handler)] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        NSData body = NSURLConnection::sendSynchronousRequest(request, &response, &error);
        if (handler) handler(body, response, error);
    });
}
