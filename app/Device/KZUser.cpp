/*
 * Holds an account's identity, token and status, and builds it from three sources: an archive, a
 * hub dictionary or a Facebook record. Text fields mostly pass through stringOrEmpty, so a missing
 * or non-text value becomes an empty string, while dates stay optional. The naming methods rely on
 * this, testing for empty strings to choose what to show.
 */
#include "app/Device/KZUser.h"

#include <cctype>

#include "app/FacebookManager/KZFacebookManager.h"

namespace {
// Both encodeWithCoder and initWithCoder use these keys, so they are the archive's format: after a
// rename, values archived earlier would no longer be found.
const char* const kUserGuidKey = "user_guid";
const char* const kUserTokenKey = "user_token";
const char* const kUserTokenExpirationDateKey = "user_token_expiration_date";
const char* const kUserTokenAcquisitionDateKey = "user_token_acquisition_date";
const char* const kUserFirstNameKey = "user_firstname";
const char* const kUserLastNameKey = "user_lastname";
const char* const kUserEmailKey = "user_email";
const char* const kUserUsernameKey = "user_username";
const char* const kUserStatusKey = "user_status";
const char* const kUserLoggedToCloudViaFacebookKey = "user_logged_to_cloud_via_fb";

std::string stringOrEmpty(const Value& value) {
    const std::string* text = value.asString();
    return text ? *text : std::string();
}

std::optional<NSDate> dateOf(const Value& value) {
    if (const NSDate* date = value.asDate()) return *date;
    return std::nullopt;
}

std::string capitalised(std::string word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The cast matters because toupper and tolower are undefined for negative char values
        // other than EOF. Letters after the first are lowered, so "aNNA" becomes "Anna".
        const auto c = static_cast<unsigned char>(word[i]);
        word[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return word;
}
}  // namespace

std::string KZUserStatusDescription(std::uint32_t status) {
    switch (status) {
    case KZUserStatusPending: return "Pending";
    case KZUserStatusApproved: return "Approved";
    case KZUserStatusActive: return "Active";
    default: return "Unknown";
    }
}

std::shared_ptr<KZUser> KZUser::initWithDictionary(const Value&) { return std::make_shared<KZUser>(); }

std::shared_ptr<KZUser> KZUser::initWithCoder(const NSCoder& coder) {
    auto user = std::make_shared<KZUser>();
    user->guid_ = stringOrEmpty(coder.decodeObjectForKey(kUserGuidKey));
    user->token_ = stringOrEmpty(coder.decodeObjectForKey(kUserTokenKey));
    user->tokenExpirationDate_ = dateOf(coder.decodeObjectForKey(kUserTokenExpirationDateKey));
    user->tokenAcquisitionDate_ = dateOf(coder.decodeObjectForKey(kUserTokenAcquisitionDateKey));
    user->firstName_ = stringOrEmpty(coder.decodeObjectForKey(kUserFirstNameKey));
    user->lastName_ = stringOrEmpty(coder.decodeObjectForKey(kUserLastNameKey));
    user->email_ = stringOrEmpty(coder.decodeObjectForKey(kUserEmailKey));
    user->username_ = stringOrEmpty(coder.decodeObjectForKey(kUserUsernameKey));
    user->status_ = static_cast<std::uint32_t>(coder.decodeIntegerForKey(kUserStatusKey));
    user->userLoggedInToCloudViaFacebook_ = coder.decodeBoolForKey(kUserLoggedToCloudViaFacebookKey);
    return user;
}

void KZUser::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(Value(guid_), kUserGuidKey);
    coder.encodeObject(Value(token_), kUserTokenKey);
    // An absent date gets no entry at all, and dateOf turns a value that holds no date back into
    // nullopt when decoding.
    if (tokenExpirationDate_) coder.encodeObject(Value(*tokenExpirationDate_), kUserTokenExpirationDateKey);
    if (tokenAcquisitionDate_) coder.encodeObject(Value(*tokenAcquisitionDate_), kUserTokenAcquisitionDateKey);
    coder.encodeObject(Value(firstName_), kUserFirstNameKey);
    coder.encodeObject(Value(lastName_), kUserLastNameKey);
    coder.encodeObject(Value(email_), kUserEmailKey);
    coder.encodeObject(Value(username_), kUserUsernameKey);
    coder.encodeInteger(status_, kUserStatusKey);
    coder.encodeBool(userLoggedInToCloudViaFacebook_, kUserLoggedToCloudViaFacebookKey);
}

// Falls back from both names to whichever one is set, then to the email, which may itself be
// empty. The username is not considered.
std::string KZUser::displayName() const {
    if (!firstName_.empty() && !lastName_.empty()) return firstName_ + " " + lastName_;
    if (!firstName_.empty()) return firstName_;
    if (!lastName_.empty()) return lastName_;
    return email_;
}

// Takes the first run of letters and digits before the '@' and capitalises it. For the local part
// "_anna.lee2" the leading underscore is skipped, "anna" is collected, the dot ends the run and
// the result is "Anna". Without an '@', find gives npos and the whole string is searched. If no
// letter or digit turns up, the email is returned unchanged.
std::string KZUser::firstNameExtractedFromEmail() const {
    const std::string localPart = email_.substr(0, email_.find('@'));
    std::string run;
    for (char c : localPart) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            run += c;
        } else if (!run.empty()) {
            break;
        }
    }
    if (run.empty()) return email_;
    return capitalised(run);
}

std::string KZUser::description() const {
    // to_string writes a double with six decimals, so an expiry 1.5 seconds after the epoch reads
    // "1.500000".
    std::string expiry = tokenExpirationDate_ ? std::to_string(tokenExpirationDate_->timeIntervalSince1970()) : "(null)";
    return "KZUser (username=" + username_ + ", guid=" + guid_ + ", tokenExpirationDate=" + expiry +
           ", status=" + KZUserStatusDescription(status_) + ")";
}

std::shared_ptr<KZHubUser> KZHubUser::initWithDictionary(const Value& dictionary) {
    auto user = std::make_shared<KZHubUser>();
    user->setGuid(stringOrEmpty(dictionary["id"]));
    user->setToken(stringOrEmpty(dictionary["user_token"]));
    const Value& expiry = dictionary["user_token_expiry"];
    // The dictionary gives milliseconds and NSDate takes seconds: 1500 becomes 1.5, the fraction
    // kept by dividing as a double. An expiry that is not a number leaves the date unset.
    if (expiry.isNumber()) user->setTokenExpirationDate(NSDate::dateWithTimeIntervalSince1970(expiry.doubleValue() / 1000));
    // Taken from this device's clock at the time of parsing, not from the dictionary, so it is
    // only meaningful when the dictionary has just been received.
    user->setTokenAcquisitionDate(NSDate::date());
    user->setEmail(stringOrEmpty(dictionary["email"]));
    user->setFirstName(stringOrEmpty(dictionary["first_name"]));
    user->setLastName(stringOrEmpty(dictionary["last_name"]));
    user->setUsername(stringOrEmpty(dictionary["username"]));
    const std::string status = stringOrEmpty(dictionary["status"]);
    // The match is exact and case-sensitive; any other text, or none, leaves the status the new
    // user started with.
    if (status == "pending") user->setStatus(KZUserStatusPending);
    else if (status == "approved") user->setStatus(KZUserStatusApproved);
    else if (status == "active") user->setStatus(KZUserStatusActive);
    return user;
}

// Fills in identity only: token, token dates and status keep their initial values. The record's
// display name is stored as the username, so displayName() does not return it and builds its
// result from the first and last names or the email.
std::shared_ptr<KZFacebookUser> KZFacebookUser::initWithDictionary(const Value& record) {
    auto user = std::make_shared<KZFacebookUser>();
    user->setGuid(record[KZFacebookManagerKeyUserID].stringValue());
    user->setEmail(stringOrEmpty(record[KZFacebookManagerKeyUserEmail]));
    user->setFirstName(stringOrEmpty(record[KZFacebookManagerKeyUserFirstName]));
    user->setLastName(stringOrEmpty(record[KZFacebookManagerKeyUserLastName]));
    user->setUsername(stringOrEmpty(record[KZFacebookManagerKeyUserDisplayName]));
    return user;
}
