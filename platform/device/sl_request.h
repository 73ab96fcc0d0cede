#pragma once

// A request to a social service's REST API signed with one of the user's accounts: the parameters go
// form-encoded into the body of a POST (into the query otherwise), and the header "Authorization"
// names the account and carries an HMAC-SHA256 of the method, the URL and the body keyed with the
// account's credential, as hex: KZSign account="<identifier>", signature="<hex>". The credential
// itself is never sent.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/device/ac_account_store.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_request.h"

enum SLRequestMethod { SLRequestMethodGET = 0, SLRequestMethodPOST = 1, SLRequestMethodDELETE = 2 };
inline const char* const SLServiceTypeTwitter = "com.apple.social.twitter";

class SLRequest {
public:
    using Handler = std::function<void(const NSData& body, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error)>;

    static std::shared_ptr<SLRequest> requestForServiceType(const std::string& serviceType, SLRequestMethod method, const NSURL& url,
                                                           std::map<std::string, std::string> parameters);
    SLRequest(SLRequestMethod method, NSURL url, std::map<std::string, std::string> parameters);

    void setAccount(ACAccountPtr account) { account_ = std::move(account); }
    const ACAccountPtr& account() const { return account_; }
    // The request as sent, signed when an account is set.
    NSURLRequest preparedURLRequest() const;
    // Sends the request; the handler runs later on a queue of its own.
    void performRequestWithHandler(Handler handler);
    // The signature of a request's method, URL and body under a credential (hex).
    static std::string signature(const std::string& credential, const std::string& method, const std::string& url, const std::string& body);

private:
    SLRequestMethod method_;
    NSURL url_;
    std::map<std::string, std::string> parameters_;
    ACAccountPtr account_;
};
