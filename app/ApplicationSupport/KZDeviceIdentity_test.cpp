/*
 * Checks device identification: UUID formats, the stored device identifier and when it is
 * recomputed, the parsing of model strings, and the MIME type lookup. The code under test is
 * steered through user defaults, so each default has to be written before the call it is meant to
 * affect. Tests that write defaults use a fixture that holds a temporary home.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/ApplicationSupport/KZMobileCoreServicesHelper.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Categories/NSData+KZ.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/network_interfaces.h"
#include "tests/support/temporary_home.h"

namespace {

// The test framework builds a new fixture for each test, so the temporary home lives for one test
// only.
class DeviceIdentityTest : public testing::Test {
protected:
    TemporaryHome home_{"device-identity"};
    std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
};

// An MD5 digest has 16 bytes, hence 32 hexadecimal digits; an uppercase digit fails the check.
bool isLowerHex32(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(KZUniqueIdentifier, FreshUUIDs) {
    std::string a = KZUniqueIdentifier::generateUUID();
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    // Index 14 opens the third group, where the digit 4 marks a random UUID.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(a, KZUniqueIdentifier::generateUUID());
    std::string file = KZUniqueIdentifier::generateUUIDForFilename();
    // The length stays 36 because the hyphens are replaced, not dropped: index 8 now holds an
    // underscore.
    EXPECT_EQ(file.size(), 36u);
    EXPECT_EQ(file.find('-'), std::string::npos);
    EXPECT_EQ(file[8], '_');
}

TEST_F(DeviceIdentityTest, IdentifierIsKeptAcrossLaunchesAndRecomputedOnTheFlag) {
    std::string first = KZUniqueIdentifier::deviceIdentifierForVendor();
    // Asserted rather than expected, since the rest of the test compares against this value.
    ASSERT_TRUE(isLowerHex32(first)) << first;
    std::string vendor = UIDevice::currentDevice()->identifierForVendor();
    EXPECT_EQ(first, hexDescription(md5Hash(NSData(vendor.begin(), vendor.end())), false)) << "the digest of the vendor identifier";
    // Writes the defaults out before the shared instance is dropped, so that the next instance can
    // read them.
    defaults()->synchronize();

    // The next launch on the same home reads it back.
    NSUserDefaults::resetStandardUserDefaults();
    // The default is read before the identifier is asked for again; otherwise a recomputed value
    // could hide a missing write.
    EXPECT_EQ(defaults()->stringForKey("deviceUdid"), first);
    EXPECT_EQ(KZUniqueIdentifier::deviceIdentifierForVendor(), first);

    // A stored value is used as it is until the flag asks for a new one.
    defaults()->setObject(Value("stored"), "deviceUdid");
    // The text is no digest, so getting it back proves that nothing was recomputed.
    EXPECT_EQ(KZUniqueIdentifier::deviceIdentifierForVendor(), "stored");
    defaults()->setBool(true, "generateDeviceUdid");
    EXPECT_EQ(KZUniqueIdentifier::deviceIdentifierForVendor(), first) << "same vendor identifier, same digest";
    // The flag works once: the call clears it and replaces "stored" with the digest.
    EXPECT_FALSE(defaults()->boolForKey("generateDeviceUdid"));
    EXPECT_EQ(defaults()->stringForKey("deviceUdid"), first);

    // Another vendor identifier gives another device identifier.
    std::filesystem::remove(home_.path() + "/Library/identifierForVendor");
    // Removing the file is not enough, because the digest stored above would still be returned
    // without the flag.
    defaults()->setBool(true, "generateDeviceUdid");
    std::string other = KZUniqueIdentifier::deviceIdentifierForVendor();
    EXPECT_TRUE(isLowerHex32(other));
    EXPECT_NE(other, first);
}

TEST_F(DeviceIdentityTest, BelowSevenTheMACAddressIsDigested) {
    // The version override selects the MAC address path, and the made-up interface name leaves
    // that path without an address.
    defaults()->setObject(Value("6.1"), UIDeviceSystemVersionKey);
    defaults()->setObject(Value("no-such-interface0"), NetworkLocalInterfaceKey);
    EXPECT_EQ(KZUniqueIdentifier::retrieveDeviceIdentifierForVendor(), "") << "no MAC address, nothing to digest";
    EXPECT_EQ(KZUniqueIdentifier::deviceIdentifierForVendor(), "");
    // An empty result must not be stored as the device's identifier.
    EXPECT_FALSE(defaults()->objectForKey("deviceUdid"));

    auto interfaces = readNetworkInterfaces();
    ASSERT_TRUE(interfaces.has_value());
    for (const auto& entry : *interfaces) {
        // Uses the first interface with a six-byte address; on a machine that has none, no digest
        // is checked.
        if (entry.hardwareAddress.size() != 6) continue;
        defaults()->setObject(Value(entry.name), NetworkLocalInterfaceKey);
        std::string digest = KZUniqueIdentifier::retrieveDeviceIdentifierForVendor();
        EXPECT_TRUE(isLowerHex32(digest)) << entry.name;
        EXPECT_EQ(KZUniqueIdentifier::retrieveDeviceIdentifierForVendor(), digest);
        break;
    }
}

// Feeds each model string through the defaults override and compares the parsed fields. The rows
// cover renumbered generations ("iPhone3,1" gives 4), iPads reported as minis ("iPad2,5" gives
// family 5, generation 1), simulators and malformed text. In "iPhone,5" the comma precedes the
// digit, so the prefix is "iPhone," and matches no family, while the variant is still read as 5.
TEST_F(DeviceIdentityTest, ModelTable) {
    const struct {
        const char* model;
        int family, generation, variant;
        bool cellular, lte;
    } cases[] = {
        {"iPhone5,2", 3, 5, 2, true, true},   {"iPhone1,2", 3, 3, 2, true, false},   {"iPhone1,1", 3, 1, 1, true, false},
        {"iPhone2,1", 3, 3, 1, true, false},  {"iPhone3,1", 3, 4, 1, true, false},   {"iPhone4,1", 3, 4, 1, true, false},
        {"iPhone6,1", 3, 6, 1, true, false},  {"iPad2,5", 5, 1, 5, false, false},    {"iPad2,7", 5, 1, 7, true, true},
        {"iPad2,2", 4, 2, 2, true, false},    {"iPad2,1", 4, 2, 1, false, false},    {"iPad3,3", 4, 3, 3, true, true},
        {"iPad3,4", 4, 4, 4, false, false},   {"iPad3,6", 4, 4, 6, true, true},      {"iPod5,1", 2, 5, 1, false, false},
        {"x86_64", 1, 0, 0, false, false},    {"i386", 1, 0, 0, false, false},       {"iPhone", 3, 0, 0, true, false},
        {"Watch1,1", 0, 1, 1, false, false},  {"iPhone,5", 0, 0, 5, false, false},   {"", 0, 0, 0, false, false},
    };
    defaults()->setBool(true, "forceHwMachine");
    for (const auto& c : cases) {
        defaults()->setObject(Value(c.model), "hwMachine");
        EXPECT_EQ(platform(*UIDevice::currentDevice()), c.model);
        auto info = deviceInfo(*UIDevice::currentDevice());
        // The model is added to the message because a failed expectation does not stop the loop,
        // and the row would otherwise be unknown.
        EXPECT_EQ(info->modelFamily(), c.family) << c.model;
        EXPECT_EQ(info->modelGeneration(), c.generation) << c.model;
        EXPECT_EQ(info->modelVariant(), c.variant) << c.model;
        EXPECT_EQ(info->capabilityCellular(), c.cellular) << c.model;
        EXPECT_EQ(info->capabilityLTE(), c.lte) << c.model;
    }
    defaults()->setBool(false, "forceHwMachine");
    // "hwMachine" still holds the last row's text here, so this shows that it is ignored once the
    // flag is off.
    EXPECT_EQ(platform(*UIDevice::currentDevice()), UIDevice::currentDevice()->machine());
}

TEST(KZMobileCoreServicesHelper, MIMETypeIgnoresCase) {
    EXPECT_EQ(KZMobileCoreServicesHelper::mimeTypeForPathExtension("MP4"), KZMobileCoreServicesHelper::mimeTypeForPathExtension("mp4"));
    // The comparison above would also pass if both lookups came back empty; this one pins the
    // actual type.
    EXPECT_EQ(KZMobileCoreServicesHelper::mimeTypeForPathExtension("Mp4"), "video/mp4");
    EXPECT_EQ(KZMobileCoreServicesHelper::mimeTypeForPathExtension("JPG"), "image/jpeg");
    EXPECT_EQ(KZMobileCoreServicesHelper::mimeTypeForPathExtension(""), "");
    EXPECT_EQ(KZMobileCoreServicesHelper::mimeTypeForPathExtension("nosuchext"), "");
}

}  // namespace
