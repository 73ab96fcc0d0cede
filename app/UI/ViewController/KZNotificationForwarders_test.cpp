/*
 * Checks that two notification forwarders pass on what they observe to a delegate they hold
 * weakly. One recorder serves both of them, the test world's library and devices change, and the
 * recorder's two lists show what came through. The lists are not cleared between steps, so the
 * counts are running totals and the steps depend on their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/UI/ViewController/KZDeviceNotificationController.h"
#include "app/UI/ViewController/KZMediaLibraryNotificationController.h"
#include "app/UI/ViewController/browsing_library_test_support.h"

namespace {

using namespace browsing_test;

struct ForwardedChanges : KZMediaLibraryNotificationControllerDelegate, KZDeviceNotificationControllerDelegate {
    void mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController&, const NSNotification& n) override {
        libraryChanges.push_back(n.userInfo);
    }
    void deviceControllerDeviceStateDidChange(KZDeviceNotificationController&, const KZDevicePtr& device) override {
        devices.push_back(device);
    }
    std::vector<ValueDictionary> libraryChanges;
    std::vector<KZDevicePtr> devices;
};

TEST(NotificationForwardersTest, ForwardOnlyTheSharedLibrarysChangesAndEachDeviceChangeOnceWhileTheDelegateLives) {
    LibraryWorld world("notification-forwarders");
    auto delegate = std::make_shared<ForwardedChanges>();
    KZMediaLibraryNotificationController libraryForwarder;
    KZDeviceNotificationController deviceForwarder;
    libraryForwarder.setDelegate(delegate);
    deviceForwarder.setDelegate(delegate);

    world.store({world.item("One", world.phone, 0x100, 1)});
    ASSERT_EQ(delegate->libraryChanges.size(), 1u);
    EXPECT_TRUE(delegate->libraryChanges[0].count(KZMediaItemsInsertedInfoKey));
    // The name is the right one and only the sender differs, so a forwarder that matched by name
    // alone would fail here.
    NSNotificationCenter::defaultCenter().postNotificationName(KZMediaLibraryDidChangeNotification,
                                                               Value(std::make_shared<NSObject>()));
    EXPECT_EQ(delegate->libraryChanges.size(), 1u) << "another sender's notification is not forwarded";

    world.desktop->setState(KZDeviceState_Disconnected);
    world.desktop->setState(KZDeviceState_Disconnected);  // no change, no notification
    world.cloud->setState(KZDeviceState_Reachable);
    // Three calls give two entries, because the repeated Disconnected adds none.
    ASSERT_EQ(delegate->devices.size(), 2u);
    EXPECT_EQ(delegate->devices[0], world.desktop);
    EXPECT_EQ(delegate->devices[1], world.cloud);

    // Had either forwarder kept a strong reference, the reset would not end the delegate and
    // expired() would be false.
    std::weak_ptr<ForwardedChanges> gone = delegate;
    delegate.reset();
    ASSERT_TRUE(gone.expired());
    world.store({world.item("Two", world.phone, 0x100, 2)});
    world.phone->setState(KZDeviceState_Disconnected);  // nothing to deliver to, and no failure

    // A forwarder that has ended no longer observes.
    auto later = std::make_shared<ForwardedChanges>();
    {
        KZDeviceNotificationController ended;
        ended.setDelegate(later);
    }
    // The phone was left disconnected above, so this is a real change. The recorder is still
    // alive, so its empty list can only come from the forwarder's end.
    world.phone->setState(KZDeviceState_Connected);
    EXPECT_TRUE(later->devices.empty());
}

}  // namespace
