#include "app/UI/ViewController/KZSharedBadgeController.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/View/KZBadgeView.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/action_test_world.h"
#include "tests/support/fixed_badge_count.h"
#include "tests/support/ui_snapshot.h"

namespace {

using action_test::ActionTestWorld;

class CountRecorder : public KZBadgeControllerDelegate {
public:
    void didChangeCountForBadgeController(KZBadgeController& controller) override { counts.push_back(controller.count()); }
    std::vector<unsigned> counts;
};

using FixedCount = FixedBadgeCount;

class SharedBadgeTest : public ::testing::Test {
protected:
    SharedBadgeTest() {
        observer = NSNotificationCenter::defaultCenter().addObserverForName(KZDidChangeCountForBadgeController, Value(), nullptr,
                                                                             [this](const NSNotification&) { ++posted; });
    }
    ~SharedBadgeTest() override { NSNotificationCenter::defaultCenter().removeObserver(observer.get()); }

    // Stores an item of the device with the share state and flags.
    void store(const KZDevicePtr& device, const std::string& title, int shareState, int flags) {
        bool saved = false;
        world.library->insertItemWithProperties({{KZMediaItemPropertyTitle, title},
                                                 {KZMediaItemPropertyPersistentID, "pid." + title},
                                                 {KZMediaItemPropertyDeviceID, device->identifier()},
                                                 {KZMediaItemPropertyMediaType, 0x100},
                                                 {KZMediaItemPropertyShareState, shareState},
                                                 {KZMediaItemPropertyFlags, flags}},
                                                [&](const KZMediaItemPtr&, const NSErrorPtr&) {
                                                    world.library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
                                                });
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return saved; }));
    }
    // The library's change notification for inserted items of the device.
    void announceChangeOf(const KZDevicePtr& device) {
        NSNotificationCenter::defaultCenter().postNotificationName(
            KZMediaLibraryDidChangeNotification, Value(world.library),
            {{KZMediaItemsInsertedInfoKey, Value(ValueDictionary{{KZMediaItemDeviceIDsKey, Value(ValueArray{Value(device->identifier())})}})}});
    }
    std::shared_ptr<KZSharedBadgeController> controller() {
        auto made = KZSharedBadgeController::create();
        made->setDelegate(recorder);
        return made;
    }

    ActionTestWorld world{"shared-badge"};
    std::shared_ptr<CountRecorder> recorder = std::make_shared<CountRecorder>();
    NSObjectPtr observer;
    int posted = 0;
};

TEST_F(SharedBadgeTest, CountsTheNewItemsSharedWithTheUser) {
    store(world.cloud, "From Sam", 4, 2);
    store(world.cloud, "From Ann", 4 | 1, 2 | 1);
    store(world.cloud, "Seen", 4, 0);
    store(world.cloud, "Mine", 2, 2);
    auto badgeController = controller();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return posted > 0; }));
    EXPECT_EQ(badgeController->count(), 2u);
    auto badge = KZBadgeView::initWithBadgeController(badgeController);
    EXPECT_EQ(badge->titleForState(UIControlStateNormal), "2");
    EXPECT_FALSE(badge->isHidden());

    // A change of the cloud's items recounts; a change of the phone's does not.
    store(world.cloud, "From Bo", 4, 2);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return badge->titleForState(UIControlStateNormal) == "3"; }));
    ActionTestWorld::pump();
    int before = posted;
    announceChangeOf(world.phone);
    ActionTestWorld::pump();
    EXPECT_EQ(posted, before);
    // An equal recount still tells.
    announceChangeOf(world.cloud);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return posted == before + 1; }));
    EXPECT_EQ(badgeController->count(), 3u);
}

TEST_F(SharedBadgeTest, ADisconnectedCloudCountsNothingOnce) {
    auto badgeController = controller();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return posted > 0; })) << "the first count";
    badgeController->changeNewSharedCount(5);
    auto badge = KZBadgeView::initWithBadgeController(badgeController);
    ASSERT_FALSE(badge->isHidden());
    const int before = posted;
    world.cloud->setState(KZDeviceState_Unreachable);
    ActionTestWorld::pump();
    EXPECT_EQ(badgeController->count(), 0u);
    EXPECT_EQ(posted, before + 1);
    EXPECT_TRUE(badge->isHidden());
    world.cloud->setState(KZDeviceState_Disconnected);
    ActionTestWorld::pump();
    EXPECT_EQ(posted, before + 1) << "already 0: nothing told";
    world.cloud->setState(KZDeviceState_Connected);
}

TEST_F(SharedBadgeTest, TheBadgeSitsInTheAnchorsCornerAndLetsTapsThrough) {
    auto counts = std::make_shared<FixedCount>();
    auto badge = KZBadgeView::initWithBadgeController(counts);
    EXPECT_TRUE(badge->isHidden());
    int taps = 0;
    auto tab = std::make_shared<UIButton>(CGRectMake(100, 400, 120, 48));
    tab->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    tab->setTitle("Shared", UIControlStateNormal);
    tab->addAction([&](UIControl&, UIEvent*) { ++taps; }, UIControlEventTouchUpInside);
    auto screen = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    screen->setBackgroundColor(UIColor::whiteColor());
    screen->addSubview(tab);
    tab->addSubview(badge);
    badge->setAnchorView(tab);
    counts->change(2);
    const double narrow = badge->frame().size.width;
    EXPECT_EQ(CGRectGetMaxX(badge->frame()), 120);
    EXPECT_EQ(badge->frame().origin.y, 0);
    counts->change(123);
    EXPECT_EQ(badge->titleForState(UIControlStateNormal), "123");
    EXPECT_GT(badge->frame().size.width, narrow);
    EXPECT_EQ(CGRectGetMaxX(badge->frame()), 120) << "the right edge stays";
    EXPECT_FALSE(badge->pointInside(CGPointMake(5, 5), nullptr));
    auto hit = screen->hitTest(CGPointMake(100 + 115, 400 + 5), nullptr);
    EXPECT_EQ(hit, tab) << "a tap on the badge reaches the tab";
    UISnapshotView(*screen, 2, "badge-123");
}

TEST_F(SharedBadgeTest, TheBadgeDoesNotKeepItsAnchorAlive) {
    auto badge = KZBadgeView::initWithBadgeController(std::make_shared<FixedCount>());
    auto tab = std::make_shared<UIButton>(CGRectMake(0, 0, 120, 48));
    tab->addSubview(badge);
    badge->setAnchorView(tab);
    const std::weak_ptr<UIView> anchor = tab;
    tab.reset();
    EXPECT_TRUE(anchor.expired()) << "the tab owns its badge, not the other way round";
    EXPECT_EQ(badge->anchorView(), nullptr);
}

}  // namespace
