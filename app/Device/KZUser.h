#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/ns_coder.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// Account status values; 3 is what the rest of the app calls signed in.
enum KZUserStatus : std::uint32_t {
    KZUserStatusUnknown = 0,
    KZUserStatusPending = 1,
    KZUserStatusApproved = 2,
    KZUserStatusActive = 3,
};

// "Pending", "Approved", "Active", anything else "Unknown".
std::string KZUserStatusDescription(std::uint32_t status);

// A signed-in account. Its archive carries the access token, so it is kept only in the protected
// credential store; descriptions never show the token.
class KZUser : public NSObject {
public:
    enum Status { StatusPending = KZUserStatusPending, StatusApproved = KZUserStatusApproved, StatusActive = KZUserStatusActive };

    KZUser() = default;
    explicit KZUser(std::string guid) : guid_(std::move(guid)) {}
    // An empty user: the base record reads nothing of the dictionary.
    static std::shared_ptr<KZUser> initWithDictionary(const Value& dictionary);
    // Takes every archive key that is present; absent ones stay empty (status 0, false).
    static std::shared_ptr<KZUser> initWithCoder(const NSCoder& coder);
    void encodeWithCoder(NSCoder& coder) const;

    const std::string& guid() const { return guid_; }
    void setGuid(std::string guid) { guid_ = std::move(guid); }
    const std::string& token() const { return token_; }
    void setToken(std::string token) { token_ = std::move(token); }
    const std::optional<NSDate>& tokenExpirationDate() const { return tokenExpirationDate_; }
    void setTokenExpirationDate(std::optional<NSDate> date) { tokenExpirationDate_ = date; }
    const std::optional<NSDate>& tokenAcquisitionDate() const { return tokenAcquisitionDate_; }
    void setTokenAcquisitionDate(std::optional<NSDate> date) { tokenAcquisitionDate_ = date; }
    const std::string& firstName() const { return firstName_; }
    void setFirstName(std::string name) { firstName_ = std::move(name); }
    const std::string& lastName() const { return lastName_; }
    void setLastName(std::string name) { lastName_ = std::move(name); }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    const std::string& username() const { return username_; }
    void setUsername(std::string username) { username_ = std::move(username); }
    std::uint32_t status() const { return status_; }
    void setStatus(std::uint32_t status) { status_ = status; }
    bool userLoggedInToCloudViaFacebook() const { return userLoggedInToCloudViaFacebook_; }
    void setUserLoggedInToCloudViaFacebook(bool value) { userLoggedInToCloudViaFacebook_ = value; }

    // First and last name joined by a blank; the one that is set; else the e-mail address.
    std::string displayName() const;
    // The first alphanumeric run of the e-mail's local part, capitalised; the e-mail when there is none.
    std::string firstNameExtractedFromEmail() const;
    // User name, GUID, token expiry and status; never the token.
    std::string description() const override;

private:
    std::string guid_;
    std::string token_;
    std::optional<NSDate> tokenExpirationDate_;
    std::optional<NSDate> tokenAcquisitionDate_;
    std::string firstName_;
    std::string lastName_;
    std::string email_;
    std::string username_;
    std::uint32_t status_ = KZUserStatusUnknown;
    bool userLoggedInToCloudViaFacebook_ = false;
};

using KZUserPtr = std::shared_ptr<KZUser>;

// A user built from a user object of the media API's JSON.
class KZHubUser : public KZUser {
public:
    KZHubUser() = default;
    // "id", "user_token", "user_token_expiry" (milliseconds since 1970), "email", "first_name",
    // "last_name", "username", "status" ("pending", "approved", "active"; anything else 0, exactly as
    // written); the acquisition date is the moment of the call.
    static std::shared_ptr<KZHubUser> initWithDictionary(const Value& dictionary);
};

// A user made from the Facebook manager's record of the signed-in account: its user id as the guid,
// with e-mail, first name, last name and user name.
class KZFacebookUser : public KZUser {
public:
    static std::shared_ptr<KZFacebookUser> initWithDictionary(const Value& record);
};
