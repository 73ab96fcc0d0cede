/*
 * Points the device's host settings at a loopback service, installs a new shared library and
 * answers reachability from a flag, then clears the user, hook and shared library after each test.
 * Work passes through the library's import queue and the main queue, so a test starts an action,
 * waits with waitForRefreshes or settle, and then reads the library through itemsInGroup or
 * titlesInGroup. The waiting helpers use ASSERT_TRUE, which on failure returns from the helper
 * alone and lets the test body carry on.
 */
#pragma once

// A web-video device over the loopback web-video service, with a library on a home of its own and the
// service host's reachability in the test's hand.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZUser.h"
#include "app/Device/KZYouTubeUtils.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_web_video_service.h"
#include "tests/support/temporary_home.h"

// Deriving from KZMediaLibrary brings setSharedMediaLibrary into scope, so the fixture can install
// a library and later clear it with null.
struct WebVideoSharedLibrary : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

class WebVideoDeviceTest : public testing::Test {
protected:
    // The hosts, the shared library and the reachability hook are all in place before the device
    // is created, so it cannot pick up other values while it starts.
    void SetUp() override {
        DispatchQueue::markMainThread();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(Value(service.hostAndPort()), KZTessolanWebVideoDeviceHostnameKey);
        defaults->setObject(Value(service.hostAndPort()), KZYouTubeVideoInfoHostKey);
        library = KZMediaLibrary::init();
        ASSERT_TRUE(library);
        WebVideoSharedLibrary::install(library);
        // The hook captures the fixture, which is why TearDown has to remove it before the fixture
        // is destroyed.
        Reachability::setHostStatusHook([this](const std::string&) -> std::optional<NetworkStatus> {
            return online.load() ? ReachableViaWiFi : NotReachable;
        });
        auto manager = KZDeviceManager::deviceManager();
        manager->rebuildDeviceCache();
        // Only the device under test answers the sign-in notifications and talks to the service.
        if (auto builtIn = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(manager->tessolanWebVideoDevice()))
            builtIn->stopObservingNotifications();
        device = KZTessolanWebVideoDevice::create();
        settle();
    }
    // The user is signed out while the device and the shared library still exist; both are let go
    // after that.
    void TearDown() override {
        signOut();
        device.reset();
        Reachability::setHostStatusHook(nullptr);
        WebVideoSharedLibrary::install(nullptr);
    }

    // A marker goes through the import queue and back to the main queue, and the extra drains run
    // blocks that earlier blocks queued. The second round picks up import work started by the
    // first.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            bool done = false;
            library->importQueue()->async([&done] { DispatchQueue::main()->async([&done] { done = true; }); });
            ASSERT_TRUE(drainMainUntil([&] { return done; }));
            for (int i = 0; i < 5; ++i) DispatchQueue::drainMainQueue();
        }
    }
    // Waits until no group is being fetched, then until the library has what the fetch gave it.
    void waitForRefreshes() {
        ASSERT_TRUE(drainMainUntil([&] { return !device->isRefreshing(); }));
        settle();
    }
    void setReachable(bool reachable) {
        online = reachable;
        // Changing the flag does nothing by itself; evaluate makes the device's reachability look
        // again, and the wait ends when the connected state agrees with the flag.
        device->webAPIReachability()->evaluate();
        ASSERT_TRUE(drainMainUntil([&] { return (device->state() == KZDeviceState_Connected) == reachable; }));
    }
    void signIn(const std::string& guid, const std::string& bookmarkUserID = "") {
        // The bookmark user ID is stored before the user is set, so it can already be found by
        // whatever reacts to the sign-in.
        if (!bookmarkUserID.empty())
            NSUserDefaults::standardUserDefaults()->setObject(Value(bookmarkUserID), KZTessolanWebVideoDeviceBookmarkUserIDKeyPrefix + guid);
        if (auto cloud = KZDeviceManager::deviceManager()->cloudDevice()) cloud->setCurrentUser(std::make_shared<KZUser>(guid));
    }
    void signOut() {
        if (auto cloud = KZDeviceManager::deviceManager()->cloudDevice()) cloud->setCurrentUser(nullptr);
    }
    std::vector<KZMediaItemPtr> itemsInGroup(const std::string& group) {
        NSErrorPtr error;
        auto results = library->executeQuery(*KZMediaQuery::queryForItemsInGroupsWithNames({group}, {device->identifier()}, ""), &error);
        std::vector<KZMediaItemPtr> items;
        if (results)
            for (const auto& entity : *results) items.push_back(std::dynamic_pointer_cast<KZMediaItem>(entity));
        return items;
    }
    // Titles are sorted so that tests can compare them whatever order the query returns; an item
    // without a title counts as "".
    std::vector<std::string> titlesInGroup(const std::string& group) {
        std::vector<std::string> titles;
        for (const auto& item : itemsInGroup(group)) titles.push_back(item->title().value_or(""));
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // Backdates the stored refresh date, so a test can cross an age limit without waiting: 3600
    // makes the group look refreshed an hour ago.
    void setLastRefresh(const std::string& group, double secondsAgo) {
        NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::dateWithTimeIntervalSinceNow(-secondsAgo)),
                                                          KZTessolanWebVideoDevice::storageKeyForGroup(group));
    }
    std::string videoURL(const std::string& id) const { return "http://video.localhost/watch?v=" + id; }

    // Members are destroyed in reverse order, so the home and the service outlive the library and
    // the device that use them.
    TemporaryHome home{"web-video-device"};
    LoopbackWebVideoService service;
    // Atomic, so the hook may read it from another thread while a test changes it.
    std::atomic<bool> online{true};
    std::shared_ptr<KZMediaLibrary> library;
    std::shared_ptr<KZTessolanWebVideoDevice> device;
};
