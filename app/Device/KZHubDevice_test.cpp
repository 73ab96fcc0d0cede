/*
 * Checks the peer clock of a hub device with a phone clock that stands still until the test moves
 * it, so expected times can be compared exactly. Headers are fed in directly, and the offsets they
 * cause are collected from the hook, which runs on the main queue; the tests therefore drain that
 * queue before they read them.
 */
#include "app/Device/KZHubDevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dispatch/test_support.h"

namespace {

// A hub device on a clock the test moves, recording the offsets its hook gets.
class ClockedHubDevice : public KZHubDevice {
public:
    ClockedHubDevice(std::string identifier, unsigned type) : KZHubDevice(std::move(identifier), type) {
        // The block reads the field at each call, so assigning phoneNow moves the device's clock
        // with no further setClock().
        setClock([this] { return phoneNow; });
    }
    void onDeviceDateChangedWithOffset(double offset) override { offsets.push_back(offset); }
    std::shared_ptr<KZHubDevice> parentHubDevice() const override { return parent; }

    NSDate phoneNow = NSDate::dateWithTimeIntervalSince1970(1000000000);  // the phone's clock is far off
    std::vector<double> offsets;
    std::shared_ptr<KZHubDevice> parent;
};

// 2014-05-13 12:00:00 UTC and ten minutes later.
constexpr double kNoon = 1399982400;
const char* const kNoonHeader = "Tue, 13 May 2014 12:00:00 GMT";
const char* const kTenPastHeader = "Tue, 13 May 2014 12:10:00 GMT";

TEST(KZHubDevice, PeerTimeRunsOnFromTheLastDateHeader) {
    auto device = std::make_shared<ClockedHubDevice>("hub", KZDeviceType_Mobile);
    EXPECT_EQ(device->deviceDate(), device->phoneNow);  // no header yet: the phone's time
    device->setDeviceDateFromRFC1123String(kNoonHeader);
    device->phoneNow = device->phoneNow.dateByAddingTimeInterval(30);
    EXPECT_EQ(device->deviceDate(), NSDate::dateWithTimeIntervalSince1970(kNoon + 30));

    device->setDeviceDateFromRFC1123String(kTenPastHeader);
    device->setDeviceDateFromRFC1123String(std::nullopt);  // ignored
    // Three calls but two offsets: the missing header queues nothing.
    ASSERT_TRUE(drainMainUntil([&] { return device->offsets.size() == 2; }));
    // The reference date is 978307200 seconds after 1970, so this offset is 1399982400 - 978307200
    // = 421675200, which also passes the rough check against 4e8.
    EXPECT_NEAR(device->offsets[0], kNoon - NSDate::kReferenceDateOffset, 1e-6);  // the first: from 2001
    EXPECT_GT(device->offsets[0], 4e8);
    EXPECT_NEAR(device->offsets[1], 600, 1e-6);

    device->setDeviceDateFromRFC1123String("not a date");
    ASSERT_TRUE(drainMainUntil([&] { return device->offsets.size() == 3; }));
    EXPECT_EQ(device->offsets[2], 0);
    // The earlier headers no longer count once an unreadable one came, so the phone's time is
    // answered again.
    EXPECT_EQ(device->deviceDate(), device->phoneNow);
    device->setDeviceDateFromRFC1123String(kNoonHeader);  // after an unreadable one, counted from 2001 again
    ASSERT_TRUE(drainMainUntil([&] { return device->offsets.size() == 4; }));
    EXPECT_NEAR(device->offsets[3], device->offsets[0], 1e-6);
}

TEST(KZHubDevice, ADesktopUserLibraryUsesItsServersClock) {
    auto server = std::make_shared<ClockedHubDevice>("server", KZDeviceType_PCMaster);
    auto library = std::make_shared<ClockedHubDevice>("library", KZDeviceType_PC);
    EXPECT_EQ(library->deviceDate(), std::nullopt);  // no server
    library->parent = server;
    library->setDeviceDateFromRFC1123String(kNoonHeader);
    EXPECT_EQ(server->deviceDate(), NSDate::dateWithTimeIntervalSince1970(kNoon));
    EXPECT_EQ(library->deviceDate(), NSDate::dateWithTimeIntervalSince1970(kNoon));
    ASSERT_TRUE(drainMainUntil([&] { return server->offsets.size() == 1; }));
    // The library passed the header on before storing or queuing anything, so only the server's
    // hook ran.
    EXPECT_TRUE(library->offsets.empty());
}

}  // namespace
