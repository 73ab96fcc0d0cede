/*
 * Checks two ways of keeping things going during long work: holding the idle timer off while
 * requesters need it, and holding strong references to objects. The sleep timer tracks who asked,
 * so it lets go after the last requester has, from whatever thread. The reference holder is
 * watched through a weak pointer, which shows when an object is really freed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/ApplicationSupport/KZApplicationSleepTimer.h"
#include "app/ApplicationSupport/KZLifeSupportRoot.h"
#include "platform/uikit/ui_application.h"

namespace {

// Two distinct classes, so the requesters differ in class as well as in address.
class Player : public NSObject {};
class Server : public NSObject {};

TEST(KZApplicationSleepTimer, IdleTimerStaysDisabledUntilTheLastRequesterLetsGo) {
    auto timer = KZApplicationSleepTimer::sleepTimer();
    auto app = UIApplication::sharedApplication();
    auto player = std::make_shared<Player>();
    auto server = std::make_shared<Server>();
    std::thread first([&] { timer->disableSleepWithRequester(player.get()); });
    std::thread second([&] { timer->disableSleepWithRequester(server.get()); });
    first.join();
    second.join();
    EXPECT_TRUE(app->idleTimerDisabled());
    // A null requester releases nobody, and after the player lets go the server still holds sleep
    // off.
    timer->enableSleepWithRequester(nullptr);
    timer->enableSleepWithRequester(player.get());
    EXPECT_TRUE(app->idleTimerDisabled());
    std::thread([&] { timer->enableSleepWithRequester(server.get()); }).join();
    EXPECT_FALSE(app->idleTimerDisabled());
}

TEST(KZApplicationSleepTimer, KeyNamesClassAndAddress) {
    Player player;
    std::string key = KZApplicationSleepTimer::requesterKey(player);
    EXPECT_EQ(key.rfind("(anonymous namespace)::Player-0x", 0), 0u) << key;
    Player other;
    // Two objects of one class still get different keys, because the address is part of the key.
    EXPECT_NE(KZApplicationSleepTimer::requesterKey(other), key);
}

TEST(KZLifeSupportRoot, HoldsObjectsUntilRemovedOrGone) {
    auto root = std::make_unique<KZLifeSupportRoot>("KZAssetConverter");
    auto held = std::make_shared<Player>();
    std::weak_ptr<Player> watch = held;
    root->addObject(held);
    // Adding the same object again does not count twice, so a single removal is enough to release
    // it.
    root->addObject(held);
    root->addObject(nullptr);
    EXPECT_EQ(root->objectCount(), 1u);
    // From here the root has the only strong reference.
    held.reset();
    EXPECT_FALSE(watch.expired()) << "the root keeps it alive";

    // An object that was never added leaves the held one alone.
    root->removeObject(std::make_shared<Server>());
    root->removeObject(nullptr);
    EXPECT_EQ(root->objectCount(), 1u);
    EXPECT_EQ(root->allObjects().front(), watch.lock());
    EXPECT_EQ(root->description().rfind("<KZLifeSupportRoot-0x", 0), 0u);
    EXPECT_NE(root->description().find(": KZAssetConverter>"), std::string::npos);

    auto second = std::make_shared<Server>();
    root->addObject(second);
    root->removeObject(second);
    EXPECT_EQ(root->objectCount(), 1u);
    root.reset();
    EXPECT_TRUE(watch.expired()) << "going away releases every object";

    KZLifeSupportRoot other("x");
    other.addObject(std::make_shared<Player>());
    other.removeAllObjects();
    EXPECT_EQ(other.objectCount(), 0u);
}

}  // namespace
