#pragma once

#include <functional>
#include <string>

// Access to the system's social-network accounts. This system keeps no account store, so the access
// to Facebook cannot be told (2) unless an answer is installed (tests, or a store that is added).
enum KZAccountAccessStatus : int {
    KZAccountAccessStatusGranted = 0,
    KZAccountAccessStatusRefused = 1,
    KZAccountAccessStatusUnknown = 2,
};
inline const char* const KZAccountTypeIdentifierFacebook = "com.apple.facebook";

class KZAccountStoreUtils {
public:
    using StatusCompletion = std::function<void(int status)>;
    using Answer = std::function<int()>;

    // The status arrives on the main queue, later.
    static void accessStatusForFacebookWithCompletionBlock(StatusCompletion completion);
    // For Facebook: the alert "FB_SIGNIN_FAIL_TITLE" / "FB_SIGNIN_FAIL_MESSAGE" with "SH_OK", on the main
    // queue; other account types show nothing.
    static void showAccessForbiddenAlertForAccountTypeIdentifier(const std::string& identifier);
    // An empty answer puts back "cannot be told".
    static void setFacebookAccessAnswer(Answer answer);
};
