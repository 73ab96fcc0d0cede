#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// The system's account store: the accounts the user set up outside the app, access requests and
// credential renewal. This platform keeps the store's answers in a settings file of the home
// ("Library/Accounts/accounts.json"); an account's credential (its access token) lives in the protected
// credential store, never in that file. The file holds one entry per account type:
//   {"canRenewCredentials": true,
//    "facebook": {"accounts": [{"identifier": "…", "username": "…"}], "accessGranted": true,
//                 "accessErrorCode": 0, "renewResult": 0}}
// Absent entries: renewal possible, the type known without accounts, access refused without error,
// renewals renewed. "typeMissing": true in a type's entry hides the type.

inline const char* const ACAccountTypeIdentifierFacebook = "facebook";
inline const char* const ACAccountTypeIdentifierTwitter = "twitter";
inline const char* const ACErrorDomain = "ACErrorDomain";

// Options of an access request to Facebook accounts.
inline const char* const ACFacebookAppIdKey = "ACFacebookAppIdKey";
inline const char* const ACFacebookPermissionsKey = "ACFacebookPermissionsKey";

enum ACErrorCode : long {
    ACErrorUnknown = 1,
    ACErrorAccountMissingRequiredProperty = 2,
    ACErrorAccountAuthenticationFailed = 3,
    ACErrorAccountTypeInvalid = 4,
    ACErrorAccountAlreadyExists = 5,
    ACErrorAccountNotFound = 6,
    ACErrorPermissionDenied = 7,
    ACErrorAccessInfoInvalid = 8,
    ACErrorClientPermissionDenied = 9,
    ACErrorAccessDeniedByProtectionPolicy = 10,
    ACErrorCredentialNotFound = 11,
    ACErrorFetchCredentialFailed = 12,
    ACErrorStoreCredentialFailed = 13,
    ACErrorRemoveCredentialFailed = 14,
    ACErrorUpdatingNonexistentAccount = 15,
};

enum class ACAccountCredentialRenewResult { Renewed = 0, Rejected = 1, Failed = 2 };

class ACAccountType {
public:
    explicit ACAccountType(std::string identifier) : identifier_(std::move(identifier)) {}
    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
};
using ACAccountTypePtr = std::shared_ptr<ACAccountType>;

class ACAccount {
public:
    ACAccount(std::string identifier, std::string username, ACAccountTypePtr type)
        : identifier_(std::move(identifier)), username_(std::move(username)), type_(std::move(type)) {}
    const std::string& identifier() const { return identifier_; }
    const std::string& username() const { return username_; }
    const ACAccountTypePtr& accountType() const { return type_; }
    // The account's access token from the protected credential store; none when it has none.
    std::optional<std::string> credentialToken() const;

private:
    std::string identifier_;
    std::string username_;
    ACAccountTypePtr type_;
};
using ACAccountPtr = std::shared_ptr<ACAccount>;

class ACAccountStore {
public:
    using AccessHandler = std::function<void(bool granted, const NSErrorPtr& error)>;
    using RenewHandler = std::function<void(ACAccountCredentialRenewResult result, const NSErrorPtr& error)>;

    ACAccountStore();

    // None for an unknown or hidden type.
    ACAccountTypePtr accountTypeWithAccountTypeIdentifier(const std::string& identifier) const;
    std::vector<ACAccountPtr> accountsWithAccountType(const ACAccountTypePtr& type) const;
    // Whether the store can renew credentials at all.
    bool canRenewCredentials() const;
    // The answers run on the store's own queue.
    void requestAccessToAccountsWithType(const ACAccountTypePtr& type, const ValueDictionary& options,
                                         AccessHandler handler);
    void renewCredentialsForAccount(const ACAccountPtr& account, RenewHandler handler);

    // The settings file of the current home.
    static std::string settingsFilePath();
    // Test hooks: the whole settings file, and an account's credential.
    static bool writeSettings(const Value& settings);
    static bool setCredentialTokenForAccount(const std::string& identifier, const std::string& token);
    // Every access request's options and every renewal's account, oldest first, since the last reset.
    static std::vector<ValueDictionary> recordedAccessRequests();
    static std::vector<std::string> recordedRenewals();
    static void resetRecords();

private:
    Value typeSettings(const std::string& identifier) const;
    Value settings_;
    DispatchQueuePtr queue_;
};
