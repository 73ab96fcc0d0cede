#pragma once

#include <functional>
#include <string>

#include "platform/device/ac_account_store.h"

// Whether the app may use the system's Facebook account.
enum KZAccountAccessStatus : int {
    KZAccountAccessStatusGranted = 0,
    KZAccountAccessStatusRefused = 1,
    KZAccountAccessStatusUnknown = 2,  // too old a system, or the store could not decide
};
inline const char* const KZAccountTypeIdentifierFacebook = ACAccountTypeIdentifierFacebook;

class KZAccountStoreUtils {
public:
    using StatusCompletion = std::function<void(int status)>;
    using Answer = std::function<int()>;

    // Asks the system account store; the status arrives on the main queue, later.
    static void accessStatusForFacebookWithCompletionBlock(StatusCompletion completion);
    // For Facebook: the alert "FB_SIGNIN_FAIL_TITLE" / "FB_SIGNIN_FAIL_MESSAGE" with "SH_OK", on the main
    // queue; nothing for other account types or when a text is missing.
    static void showAccessForbiddenAlertForAccountTypeIdentifier(const std::string& identifier);
    // Tests: an installed answer stands for the store's; an empty one puts the store back.
    static void setFacebookAccessAnswer(Answer answer);
};
