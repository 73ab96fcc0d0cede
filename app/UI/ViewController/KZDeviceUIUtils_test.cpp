/*
 * Checks the texts, icons and sign-in answers for the devices of a prepared world, mostly through
 * tables with one row per device or device type. The world begins with its cloud user signed in,
 * and tests sign out or change a device's state partway to see the same question answered
 * differently. Expected texts are the English ones of the bundle. Banner texts are checked both as
 * built strings and as banners actually shown, the latter after pumping.
 */
#include "app/UI/ViewController/KZDeviceUIUtils.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "tests/support/action_test_world.h"
#include "tests/support/scripted_facebook_manager.h"

namespace {

using action_test::ActionTestWorld;
using DeviceUI = KZDeviceUIUtils;

// GoogleTest builds the fixture anew for each test, so a sign-out in one test does not carry over
// to the next through this world.
class DevicePresentationTest : public ::testing::Test {
protected:
    ActionTestWorld world{"device-presentation"};
};

TEST_F(DevicePresentationTest, NamesIconsAndRefreshingByDeviceType) {
    // The phone's expected name is put together from the model name, since that comes from the
    // platform. The server row is the odd one out: it has neither an icon nor refreshing, although
    // the desktop has both.
    const struct {
        KZDevicePtr device;
        std::string name;
        std::optional<std::string> icon;
        bool refreshable;
    } cases[] = {
        {world.phone, "This " + DeviceUI::deviceModelName(false), "icn-overlay-tablet", true},
        {world.cloud, "Cloud", "icn-overlay-cloud", true},
        {world.desktop, "Study PC", "icn-overlay-pc", true},
        {world.server, "Study Server", std::nullopt, false},
        {world.drive, "Wireless Drive", "icn-overlay-pc", true},
        {world.facebook, "Facebook", "icn-overlay-facebook", true},
        {world.webVideo, "Web", "icn-overlay-web-videos", true},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, which would otherwise not tell which device
        // failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceUI::deviceNameFromDevice(c.device, false), c.name);
        EXPECT_EQ(DeviceUI::deviceImageNameFromDevice(c.device), c.icon);
        EXPECT_EQ(DeviceUI::doesDeviceSupportRefreshing(c.device), c.refreshable);
    }
    // No icon name must lead to a null image, not to a lookup with an empty name.
    EXPECT_EQ(DeviceUI::deviceImageFromDevice(world.server), nullptr);
    EXPECT_EQ(DeviceUI::deviceNameFromDevice(world.desktop, true), "STUDY PC");
    EXPECT_EQ(DeviceUI::deviceNamesStringFromDevices({world.cloud, world.desktop, world.drive}, false),
              "Cloud, Study PC, Wireless Drive");
    // An empty list gives an empty text, without a separator.
    EXPECT_EQ(DeviceUI::deviceNamesStringFromDevices({}, true), "");
    EXPECT_EQ(DeviceUI::deviceNameFromDevice(nullptr, false), "");
    // One connected device of either type is enough for the mask.
    EXPECT_TRUE(DeviceUI::areAnyDevicesWithTypeConnected(KZDeviceType_PCMaster | KZDeviceType_Ruzizo));
}

TEST_F(DevicePresentationTest, ConnectionBannersNameTheKindUnlessTheNameIsTheKind) {
    // Its own name equals the localised name of its kind, which is the case where the banner must
    // not say "Computer" twice.
    auto computer = std::make_shared<action_test::WorldHomeDevice>(world.calls, "world.computer", KZDeviceType_PC,
                                                                   "Computer");
    const struct {
        KZDevicePtr device;
        std::string connected;
    } cases[] = {
        {world.server, "Computer \"Study Server\" is connected."},
        {world.desktop, "Computer \"Study PC\" is connected."},
        {world.drive, "Wireless Drive \"Drive\" is connected."},
        {computer, "Computer is connected."},
        {world.cloud, world.cloud->name() + " is connected."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceUI::deviceConnectionStateMessageForDevice(c.device, "DEVICE_STATE_CONNECTED",
                                                                 "DEVICE_STATE_CONNECTED_WITH_TYPE_INFO"),
                  c.connected);
    DeviceUI::showDeviceDisconnectedNotification(world.server);
    DeviceUI::showDeviceConnectedNotification(computer);
    // Waits for both banners before comparing; the assertion stops the test here if they do not
    // come.
    ASSERT_TRUE(world.pumpUntil([] { return ActionTestWorld::banners().size() == 2; }));
    // The list also fixes the order: the banners must appear in the order of the two calls.
    EXPECT_EQ(ActionTestWorld::banners(),
              (std::vector<std::string>{"Computer \"Study Server\" is disconnected.", "Computer is connected."}));
}

TEST_F(DevicePresentationTest, FilterNamesAndSignInByDeviceTypeAndGroup) {
    // The rows with an unknown group and with none share the daily title as their fallback. The
    // last row combines two types that have names of their own, yet the combination has none.
    const struct {
        unsigned type;
        std::optional<std::string> group;
        std::optional<std::string> name;
    } cases[] = {
        {DeviceUI::deviceTypeForAllVideos(), std::nullopt, "All Videos"},
        {DeviceUI::deviceTypeForAllVideosAndBookmarks(), std::nullopt, "All Videos"},
        {DeviceUI::deviceTypeForHomeNetwork(), std::nullopt, "Computers & Devices"},
        {KZDeviceType_Cloud, std::nullopt, "Cloud"},
        {KZDeviceType_Local, std::nullopt, DeviceUI::deviceModelName(false)},
        {KZDeviceType_Facebook, std::nullopt, "Facebook"},
        {KZDeviceType_Web, std::string(KZMediaItemGroupNameBookmarked), "Bookmarks"},
        {KZDeviceType_Web, std::string(KZMediaItemGroupNameSports), "Sports"},
        {KZDeviceType_Web, std::string("no-such-group"), "Daily Picks"},
        {KZDeviceType_Web, std::nullopt, "Daily Picks"},
        {KZDeviceType_Local | KZDeviceType_Cloud, std::nullopt, std::nullopt},
    };
    // The type and group are added to the message because several rows share the web type.
    for (const auto& c : cases)
        EXPECT_EQ(DeviceUI::deviceFilterNameForDeviceType(c.type, c.group, false), c.name) << c.type << " " << c.group.value_or("-");
    // Uses the overload without a group and checks that uppercasing reaches the localised text.
    EXPECT_EQ(DeviceUI::deviceFilterNameForDeviceType(KZDeviceType_Cloud, true), "CLOUD");
    // Guards the two parallel lists: a group added without a title, or the reverse, fails here.
    EXPECT_EQ(DeviceUI::channelLocalizedGroupNames().size(), DeviceUI::channelGroupNames().size());
    EXPECT_EQ(DeviceUI::channelLocalizedGroupNames().front(), "Daily Picks");

    const std::optional<std::string> bookmarks = KZMediaItemGroupNameBookmarked, daily = KZMediaItemGroupNameDaily;
    EXPECT_TRUE(DeviceUI::isBookmarksDeviceType(KZDeviceType_Web, bookmarks));
    EXPECT_FALSE(DeviceUI::isBookmarksDeviceType(KZDeviceType_Web, daily));
    EXPECT_TRUE(DeviceUI::doesDeviceTypeRequireSignIn(KZDeviceType_Web, bookmarks));
    EXPECT_FALSE(DeviceUI::doesDeviceTypeRequireSignIn(KZDeviceType_Web, daily));
    EXPECT_TRUE(DeviceUI::doesDeviceTypeRequireSignIn(KZDeviceType_Cloud, std::nullopt));
    // True because the world's cloud user is signed in; bookmarks have no account of their own.
    EXPECT_TRUE(DeviceUI::isDeviceTypeSignedIn(KZDeviceType_Web, bookmarks));
    // False even with a cloud user signed in, since a plain channel has no sign-in to report.
    EXPECT_FALSE(DeviceUI::isDeviceTypeSignedIn(KZDeviceType_Web, daily));
    world.signInToCloud(false);
    // One cloud sign-out must turn the answer for bookmarks as well as for the cloud itself.
    EXPECT_FALSE(DeviceUI::isDeviceTypeSignedIn(KZDeviceType_Web, bookmarks));
    EXPECT_FALSE(DeviceUI::isDeviceTypeSignedIn(KZDeviceType_Cloud, std::nullopt));
}

TEST_F(DevicePresentationTest, TheCloudAccountAndEnvironments) {
    EXPECT_TRUE(DeviceUI::isUserSignedInToCloud());
    EXPECT_EQ(DeviceUI::cloudUsername(), "world.user");
    EXPECT_EQ(DeviceUI::cloudEmail(), "wanda@example.org");
    EXPECT_EQ(DeviceUI::cloudFirstAndLastName(), "Wanda World");
    world.signInToCloud(false);
    EXPECT_FALSE(DeviceUI::isUserSignedInToCloud());
    // Account texts become none after the sign-out, not empty strings.
    EXPECT_EQ(DeviceUI::cloudUsername(), std::nullopt);
    EXPECT_EQ(DeviceUI::cloudFirstAndLastName(), std::nullopt);
    // Tries the first and last valid numbers, 0 and 7, and the nearest invalid ones, 8 and -1.
    EXPECT_EQ(DeviceUI::cloudEnvironmentNameForCloudEnvironment(0), "STAGE");
    EXPECT_EQ(DeviceUI::cloudEnvironmentNameForCloudEnvironment(5), "PROD");
    EXPECT_EQ(DeviceUI::cloudEnvironmentNameForCloudEnvironment(7), "LOAD");
    EXPECT_EQ(DeviceUI::cloudEnvironmentNameForCloudEnvironment(8), std::nullopt);
    EXPECT_EQ(DeviceUI::cloudEnvironmentNameForCloudEnvironment(-1), std::nullopt);
}

}  // namespace

namespace {

TEST_F(DevicePresentationTest, TheFacebookAccountOnlyWhileTheFacebookDeviceIsConnected) {
    // Lets the test choose the account record that the Facebook manager reports.
    ScriptedFacebookManagerInstallation facebook;
    facebook.manager->meRecord = Value(ValueDictionary{{KZFacebookManagerKeyUserDisplayName, Value("Ann Lee")},
                                                       {KZFacebookManagerKeyUserImageURL, Value(NSURL::URLWithString("https://img.example/a.jpg"))}});
    world.facebook->setState(KZDeviceState_Reachable);  // connecting, with the old record still held
    // The record already holds a name here, so an empty result can only come from the device's
    // state.
    EXPECT_FALSE(DeviceUI::facebookFullName());
    EXPECT_FALSE(DeviceUI::facebookImageUrl());
    world.facebook->setState(KZDeviceState_Connected);
    EXPECT_EQ(DeviceUI::facebookFullName(), "Ann Lee");
    EXPECT_EQ(DeviceUI::facebookImageUrl(), NSURL::URLWithString("https://img.example/a.jpg"));
    // The device stays connected while the record is emptied, which shows that the name is read
    // anew and not remembered from the call above.
    facebook.manager->meRecord = Value(ValueDictionary{});
    EXPECT_FALSE(DeviceUI::facebookFullName());
}

}  // namespace
