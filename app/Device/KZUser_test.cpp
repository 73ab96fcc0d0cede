/*
 * Checks account and device records from the outside: JSON text is parsed into a Value, handed to
 * initWithDictionary, and the getters are compared with literals. Archives are tested both ways,
 * through a coder filled by encodeWithCoder and through one built by hand from fixed keys. Each
 * test makes its own objects, so the tests share no state and can run in any order.
 */
#include "app/Device/KZUser.h"

#include <gtest/gtest.h>

#include "app/Device/KZUserDevice.h"
#include "platform/foundation/json.h"

namespace {

TEST(KZHubUser, FieldsFromTheServicesJSON) {
    const Value json = NSJSONSerialization::JSONObjectWithString(R"({"id": "g-1", "user_token": "secret-token",
        "user_token_expiry": 1400000000000, "email": "ann@example.com", "first_name": "Ann", "last_name": "Lee",
        "username": "ann", "status": "approved"})");
    auto user = KZHubUser::initWithDictionary(json);
    EXPECT_EQ(user->guid(), "g-1");
    EXPECT_EQ(user->token(), "secret-token");
    ASSERT_TRUE(user->tokenExpirationDate());
    // 1400000000000 milliseconds divided by 1000 are 1400000000 seconds, a whole number that a
    // double holds exactly, so an exact comparison works here.
    EXPECT_EQ(user->tokenExpirationDate()->timeIntervalSince1970(), 1400000000.0);  // 2014-05-13 16:53:20 UTC
    ASSERT_TRUE(user->tokenAcquisitionDate());
    // This date comes from the clock at the time of the call, so the check allows a minute either
    // way instead of a fixed value.
    EXPECT_LT(std::abs(user->tokenAcquisitionDate()->timeIntervalSinceNow()), 60.0);
    EXPECT_EQ(user->email(), "ann@example.com");
    EXPECT_EQ(user->displayName(), "Ann Lee");
    EXPECT_EQ(user->username(), "ann");
    EXPECT_FALSE(user->userLoggedInToCloudViaFacebook());

    // The status must be one of the lower-case texts: "Active" with a capital gives 0, and so does
    // the number 3, although 3 is the value that "active" maps to.
    const std::pair<const char*, std::uint32_t> statuses[] = {
        {R"({"status": "pending"})", 1}, {R"({"status": "approved"})", 2}, {R"({"status": "active"})", 3},
        {R"({"status": "Active"})", 0},  {R"({"status": 3})", 0},          {R"({})", 0},
    };
    for (const auto& [text, status] : statuses)
        EXPECT_EQ(KZHubUser::initWithDictionary(NSJSONSerialization::JSONObjectWithString(text))->status(), status) << text;
    EXPECT_EQ(KZUserStatusDescription(3), "Active");
    EXPECT_EQ(KZUserStatusDescription(0), "Unknown");
}

TEST(KZUser, DisplayNamesAndFirstNamesFromTheEmail) {
    const struct {
        const char* first;
        const char* last;
        const char* email;
        const char* displayName;
        const char* extracted;
    } cases[] = {
        {"Ann", "", "ann@example.com", "Ann", "Ann"},
        {"", "Lee", "x@example.com", "Lee", "X"},
        {"", "", "john.smith@example.com", "john.smith@example.com", "John"},
        {"", "", "4ever_fan@example.com", "4ever_fan@example.com", "4ever"},
        {"", "", "MARY-ann", "MARY-ann", "Mary"},
        {"", "", "..@example.com", "..@example.com", "..@example.com"},
    };
    // Traced by row: "john.smith" gives "John" because the dot ends the run; "4ever_fan" gives
    // "4ever" because a digit has no capital and the underscore ends the run; "MARY-ann" gives
    // "Mary", so the letters after the first are lowered. ".." has no run at all, and the whole
    // address comes back.
    for (const auto& c : cases) {
        KZUser user;
        user.setFirstName(c.first);
        user.setLastName(c.last);
        user.setEmail(c.email);
        EXPECT_EQ(user.displayName(), c.displayName) << c.email;
        EXPECT_EQ(user.firstNameExtractedFromEmail(), c.extracted) << c.email;
    }
}

TEST(KZUser, ArchiveRoundTripStoredKeysAndMissingOnes) {
    KZUser user("g-2");
    user.setToken("secret-token");
    user.setTokenExpirationDate(NSDate::dateWithTimeIntervalSince1970(1400000000));
    user.setTokenAcquisitionDate(NSDate::dateWithTimeIntervalSince1970(1300000000));
    user.setFirstName("Ann");
    user.setLastName("Lee");
    user.setEmail("ann@example.com");
    user.setUsername("ann");
    user.setStatus(KZUserStatusActive);
    user.setUserLoggedInToCloudViaFacebook(true);
    NSCoder coder;
    user.encodeWithCoder(coder);
    auto decoded = KZUser::initWithCoder(coder);
    EXPECT_EQ(decoded->guid(), "g-2");
    EXPECT_EQ(decoded->token(), "secret-token");
    // Two optionals are equal when both are empty or both hold equal dates; as the user's dates
    // were set above, a date lost in the archive fails here.
    EXPECT_EQ(decoded->tokenExpirationDate(), user.tokenExpirationDate());
    EXPECT_EQ(decoded->tokenAcquisitionDate(), user.tokenAcquisitionDate());
    EXPECT_EQ(decoded->displayName(), "Ann Lee");
    EXPECT_EQ(decoded->username(), "ann");
    EXPECT_EQ(decoded->status(), 3u);
    EXPECT_TRUE(decoded->userLoggedInToCloudViaFacebook());

    // An archive as stored by earlier versions, with the stored key names and value kinds.
    const NSCoder stored(ValueDictionary{
        {"user_guid", "g-3"},
        {"user_token", "t"},
        {"user_token_expiration_date", Value(NSDate::dateWithTimeIntervalSince1970(1400000000))},
        {"user_token_acquisition_date", Value(NSDate::dateWithTimeIntervalSince1970(1300000000))},
        {"user_firstname", "Bo"},
        {"user_lastname", ""},
        {"user_email", "bo@example.com"},
        {"user_username", "bo"},
        {"user_status", Value(2u)},
        {"user_logged_to_cloud_via_fb", Value(false)},
    });
    auto fromStore = KZUser::initWithCoder(stored);
    EXPECT_EQ(fromStore->guid(), "g-3");
    EXPECT_EQ(fromStore->displayName(), "Bo");
    EXPECT_EQ(fromStore->status(), 2u);
    // Encoding the decoded user again must give the same dictionary, so a renamed key or a changed
    // value kind fails here; stored archives could no longer be read after such a change. The
    // empty last name has to be written too, since leaving it out would make the dictionaries
    // differ.
    NSCoder rewritten;
    fromStore->encodeWithCoder(rewritten);
    EXPECT_EQ(Value(rewritten.values()), Value(stored.values()));

    auto sparse = KZUser::initWithCoder(NSCoder(ValueDictionary{{"user_guid", "g-4"}}));
    EXPECT_EQ(sparse->status(), 0u);
    EXPECT_FALSE(sparse->userLoggedInToCloudViaFacebook());
    EXPECT_FALSE(sparse->tokenExpirationDate());
}

TEST(KZUser, DescriptionsNeverShowTheToken) {
    auto user = KZHubUser::initWithDictionary(
        NSJSONSerialization::JSONObjectWithString(R"({"id": "g-5", "user_token": "secret-token", "username": "cy"})"));
    const std::string text = user->description();
    EXPECT_EQ(text.find("secret-token"), std::string::npos);
    // An empty description would also pass the token check, so the guid and the user name must be
    // found in it.
    EXPECT_NE(text.find("g-5"), std::string::npos);
    EXPECT_NE(text.find("cy"), std::string::npos);
}

TEST(KZUserDevice, FieldsFromTheAccountsDeviceList) {
    auto device = KZUserDevice::initWithDictionary(NSJSONSerialization::JSONObjectWithString(
        R"({"id": "d-1", "device_name": "Desk", "mod_date": 17, "interfaces": ["10.0.0.2:80", 5], "user_agent": "ua"})"));
    EXPECT_EQ(device->identifier(), "d-1");
    EXPECT_EQ(device->name(), "Desk");
    EXPECT_EQ(device->modDate(), Value(17));
    // The 5 in the JSON array is not a string and is left out without failing the rest of the
    // record.
    EXPECT_EQ(device->interfaces(), std::vector<std::string>{"10.0.0.2:80"});
    EXPECT_EQ(device->description(), "UserDevice (id=d-1, name=Desk, mod_date=17, user_agent=ua, interfaces=(10.0.0.2:80))");
}

}  // namespace
