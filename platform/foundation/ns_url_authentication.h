#pragma once

// HTTP authentication as URL loading asks for it: the protection space a server's challenge names (host,
// port, scheme, realm and method), a user's credential, and the challenge itself, which its receiver
// answers once with a credential, by going on without one, or by cancelling the request.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_url_request.h"

inline const char* const NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline const char* const NSURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";

struct NSURLProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;  // "http" or "https"
    std::string realm;
    std::string authenticationMethod;

    // The space of a 401 answer's WWW-Authenticate header (Digest when offered, else Basic); none
    // without the header.
    static std::optional<NSURLProtectionSpace> fromChallengeResponse(const NSHTTPURLResponse& response);
};

struct NSURLCredential {
    std::string user;
    std::string password;
};

class NSURLAuthenticationChallenge {
public:
    struct Answers {
        std::function<void(const NSURLCredential&)> useCredential;
        std::function<void()> continueWithoutCredential;
        std::function<void()> cancel;
    };
    NSURLAuthenticationChallenge(NSURLProtectionSpace space, long previousFailureCount, NSHTTPURLResponsePtr failureResponse,
                                 Answers answers)
        : space_(std::move(space)),
          previousFailureCount_(previousFailureCount),
          failureResponse_(std::move(failureResponse)),
          answers_(std::move(answers)) {}

    const NSURLProtectionSpace& protectionSpace() const { return space_; }
    // How many credentials were refused before this challenge.
    long previousFailureCount() const { return previousFailureCount_; }
    const NSHTTPURLResponsePtr& failureResponse() const { return failureResponse_; }

    // The first answer counts; later ones, and answers after the challenge was withdrawn, do nothing.
    void useCredential(const NSURLCredential& credential) {
        if (!answered_.exchange(true)) answers_.useCredential(credential);
    }
    void continueWithoutCredential() {
        if (!answered_.exchange(true)) answers_.continueWithoutCredential();
    }
    void cancel() {
        if (!answered_.exchange(true)) answers_.cancel();
    }
    // Withdraws the challenge; true when it was still unanswered.
    bool withdraw() { return !answered_.exchange(true); }

private:
    NSURLProtectionSpace space_;
    long previousFailureCount_;
    NSHTTPURLResponsePtr failureResponse_;
    Answers answers_;
    std::atomic<bool> answered_{false};
};

using NSURLAuthenticationChallengePtr = std::shared_ptr<NSURLAuthenticationChallenge>;
