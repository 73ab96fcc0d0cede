/*
 * Checks the action set against scripted devices: counting, re-adding versus refreshing, folding
 * transfer answers, splitting by collection and changing the re-upload target. Entities come from
 * the fixture's world, and GoogleTest builds a new fixture for each test. Two of the tests change
 * an entity or a scripted answer after the set was built, to see when its stored answers move:
 * they should do so on a re-add, a refresh or a new target, not on a plain read.
 */
#include "app/UI/ViewController/KZMediaEntityActionSet.h"

#include <gtest/gtest.h>

#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "tests/support/action_test_world.h"

namespace {

using action_test::ActionTestWorld;
using Entities = KZMediaEntityActionSet::Entities;

class EntityActionSetTest : public ::testing::Test {
protected:
    // An imported file on the phone: the cloud takes it.
    KZMediaItemPtr importedFile(const std::string& title) {
        return world.item(world.phone, title, {{KZMediaItemPropertyLocalFileLocation, 1}});
    }
    // A music-library item: the cloud refuses it.
    KZMediaItemPtr musicItem(const std::string& title) {
        return world.item(world.phone, title, {{KZMediaItemPropertyLocalFileLocation, 4}});
    }

    ActionTestWorld world{"entity-action-set"};
};

TEST_F(EntityActionSetTest, AnEmptySetAnswersNoneAndEmptySubsets) {
    // Covers both ways to an empty set: the default constructor, which computes nothing, and the
    // factory, which refreshes over no entities. Both must give None, since 0 of 0 does not count
    // as All.
    for (const auto& set : {std::make_shared<KZMediaEntityActionSet>(), KZMediaEntityActionSet::actionSetWithEntities({})}) {
        EXPECT_EQ(set->count(), 0u);
        for (std::size_t i = 0; i < KZMediaEntityActionCount; ++i) {
            const auto action = static_cast<KZMediaEntityAction>(i);
            EXPECT_EQ(set->availabilityOfAction(action), KZMediaEntityActionAvailabilityNone) << KZMediaEntityActionSet::actionName(action);
            EXPECT_TRUE(set->entitiesSupportingAction(action).empty());
        }
        EXPECT_EQ(set->canDeleteFromDevices({world.phone}), KZMediaEntityActionAvailabilityNone);
        EXPECT_EQ(set->canTransferToDevices({world.desktop}), KZMediaEntityActionAvailabilityNone);
        EXPECT_EQ(set->reuploadVideoQualityTarget(), -1);
        EXPECT_EQ(set->group(), nullptr);
    }
}

TEST_F(EntityActionSetTest, AvailabilityIsSomeForOneOfTwoAndAllForBoth) {
    auto a = importedFile("a");
    auto b = musicItem("b");
    // a is passed twice but kept once, so upload covers 1 of 2 entities and gives Some.
    auto mixed = KZMediaEntityActionSet::actionSetWithEntities({a, b, a});
    EXPECT_EQ(mixed->count(), 2u);
    EXPECT_EQ(mixed->canUpload(), KZMediaEntityActionAvailabilitySome);
    EXPECT_EQ(mixed->entitiesToUpload(), (Entities{a}));
    auto both = KZMediaEntityActionSet::actionSetWithEntities({a, importedFile("c")});
    EXPECT_EQ(both->canUpload(), KZMediaEntityActionAvailabilityAll);
    EXPECT_EQ(KZMediaEntityActionSet::actionForName("upload"), KZMediaEntityAction::Upload);
    EXPECT_EQ(KZMediaEntityActionSet::actionForName("blockSender"), KZMediaEntityAction::BlockSender);
    EXPECT_FALSE(KZMediaEntityActionSet::actionForName("delete"));
}

TEST_F(EntityActionSetTest, AddingAnEntityAgainJoinsNewSubsetsAndLeavesNone) {
    auto shared = world.item(world.cloud, "shared", {{KZMediaItemPropertyShareState, 2}});
    auto set = KZMediaEntityActionSet::actionSetWithEntities({shared, importedFile("other")});
    ASSERT_EQ(set->entitiesToUnshare(), (Entities{shared}));
    ASSERT_TRUE(set->entitiesToMarkAsWatched().empty());
    // The unshare rule refuses the item from here on, yet the set keeps its earlier yes until it
    // is refreshed.
    shared->setValue(Value(1), KZMediaItemPropertyShareState);
    // Says yes for this one item, so marking as watched covers 1 of 2 entities after the re-add.
    world.cloud->script.answers["canMarkMediaItemAsWatched"] = [&](const KZMediaItemPtr& item) { return item == shared; };
    set->addEntity(shared);
    EXPECT_EQ(set->count(), 2u);
    EXPECT_EQ(set->entitiesToUnshare(), (Entities{shared})) << "the re-add left a subset";
    EXPECT_EQ(set->entitiesToMarkAsWatched(), (Entities{shared})) << "the re-add joined no new subset";
    EXPECT_EQ(set->canMarkAsWatched(), KZMediaEntityActionAvailabilitySome);
    // The refresh starts from empty masks, so the outdated unshare bit goes.
    set->refreshEntities();
    EXPECT_TRUE(set->entitiesToUnshare().empty()) << "the refresh kept a stale subset";
    EXPECT_EQ(set->canUnshare(), KZMediaEntityActionAvailabilityNone);

    // Removing an entity that was not added must change nothing: upload stays at 1 of 2.
    auto absent = importedFile("absent");
    set->removeEntity(absent);
    EXPECT_EQ(set->count(), 2u);
    EXPECT_EQ(set->canUpload(), KZMediaEntityActionAvailabilitySome);
    // shared was not in the upload subset, so that count stays 1 while the set shrinks from 2 to
    // 1, which lifts the availability from Some to All.
    set->removeEntity(shared);
    EXPECT_FALSE(set->containsEntity(shared));
    EXPECT_EQ(set->canUpload(), KZMediaEntityActionAvailabilityAll);
    set->removeAllEntities();
    EXPECT_EQ(set->count(), 0u);
    EXPECT_EQ(set->canUpload(), KZMediaEntityActionAvailabilityNone);
}

TEST_F(EntityActionSetTest, TransferAvailabilitiesFoldOverTheDevices) {
    auto set = KZMediaEntityActionSet::actionSetWithEntities({importedFile("a"), importedFile("b")});
    // A server that refuses every item supplies the None side of the fold; the desktop, left
    // unscripted, accepts both files.
    world.server->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return false; };
    ASSERT_EQ(set->canTransferToDevice(world.desktop), KZMediaEntityActionAvailabilityAll);
    ASSERT_EQ(set->canTransferToDevice(world.server), KZMediaEntityActionAvailabilityNone);
    // The mixed pair is listed in both orders because the fold begins with the first device's
    // answer and the result must not depend on which one that is. The empty list has no answer to
    // begin with and falls back to None.
    const struct {
        std::vector<KZDevicePtr> devices;
        KZMediaEntityActionAvailability folded;
    } cases[] = {
        {{world.desktop, world.server}, KZMediaEntityActionAvailabilitySome},
        {{world.server, world.desktop}, KZMediaEntityActionAvailabilitySome},
        {{world.desktop, world.drive}, KZMediaEntityActionAvailabilityAll},
        {{world.server, world.server}, KZMediaEntityActionAvailabilityNone},
        {{}, KZMediaEntityActionAvailabilityNone},
    };
    for (const auto& c : cases) EXPECT_EQ(set->canTransferToDevices(c.devices), c.folded) << c.devices.size() << " devices";
    EXPECT_EQ(set->entitiesToTransferToDevice(world.server).size(), 0u);
    // No refresh follows: transfer answers are computed at each call, so the new state shows at
    // once.
    world.desktop->setState(KZDeviceState_Reachable);
    EXPECT_EQ(set->canTransferToDevice(world.desktop), KZMediaEntityActionAvailabilityNone);
}

TEST_F(EntityActionSetTest, AGroupSetHoldsTheItemsAndSplittingGivesOneSetPerCollection) {
    auto a = importedFile("a");
    auto b = importedFile("b");
    auto first = world.collection(world.cloud, "first", {world.item(world.cloud, "c1")});
    auto second = world.collection(world.cloud, "second", {world.item(world.cloud, "c2"), world.item(world.cloud, "c3")});

    auto groupSet = KZMediaEntityActionSet::initWithGroup(second);
    EXPECT_EQ(groupSet->group(), second);
    EXPECT_EQ(groupSet->count(), 2u);
    EXPECT_FALSE(groupSet->containsEntity(second));

    // Collections and loose items alternate in the input, so the checks show that a and b are
    // gathered into one set placed first, with the collections behind it in their own order.
    auto split = KZMediaEntityActionSet::actionSetWithEntities({first, a, second, b})->subActionSets();
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0]->entities(), (Entities{a, b}));
    EXPECT_EQ(split[0]->group(), nullptr);
    EXPECT_EQ(split[1]->group(), first);
    EXPECT_EQ(split[2]->group(), second);
    // Without loose items no item set is made, so two collections give 2 sets, not 3.
    EXPECT_EQ(KZMediaEntityActionSet::actionSetWithEntities({first, second})->subActionSets().size(), 2u);
}

TEST_F(EntityActionSetTest, TheReuploadTargetRecomputesEverySubset) {
    auto cloudItem = world.item(world.cloud, "cloud", {{KZMediaItemPropertyShareState, 2}});
    world.cloud->script.answers["canReUploadMediaItem"] = [](const KZMediaItemPtr&) { return true; };
    auto set = KZMediaEntityActionSet::actionSetWithEntities({cloudItem});
    // The expected value comes from the rule itself, asked with the default target -1, so the
    // check holds whichever way the rule answers.
    EXPECT_EQ(set->canReUpload(), KZMediaActionUtils::canReUploadMediaEntity(cloudItem, -1) ? KZMediaEntityActionAvailabilityAll
                                                                                           : KZMediaEntityActionAvailabilityNone);
    ASSERT_EQ(set->canUnshare(), KZMediaEntityActionAvailabilityAll);
    // Changes the unshare answer without telling the set. If setting the target recomputed the
    // re-upload subset alone, canUnshare would still give All below.
    cloudItem->setValue(Value(1), KZMediaItemPropertyShareState);
    world.cloud->script.answers["canReUploadMediaItem"] = [](const KZMediaItemPtr&) { return false; };
    set->setReuploadVideoQualityTarget(4);
    EXPECT_EQ(set->reuploadVideoQualityTarget(), 4);
    EXPECT_EQ(set->canReUpload(), KZMediaEntityActionAvailabilityNone);
    EXPECT_EQ(set->canUnshare(), KZMediaEntityActionAvailabilityNone) << "only the re-upload subset was recomputed";
}

}  // namespace
