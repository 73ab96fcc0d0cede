/*
 * Exercises how a Facebook device moves between Unreachable, Reachable, Connected and
 * Disconnected, against a scripted manager and an internet the test switches on and off. A test
 * starts a connect, plays the manager's reply and settles the queues before it looks at the state.
 * In these tests a connect answers 0 when there was nothing to start and -100 when it ended in
 * Connected, so the code tells the two apart. The last test also ties the logged-in account to the
 * device's items in the media library.
 */
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZFacebookDeviceTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZUser.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace {

TEST_F(FacebookDeviceTest, IdentityAndTheSilentConnectOfCreationWithoutACachedSession) {
    EXPECT_EQ(device->identifier(), "KZFacebookDeviceUniqueIdentifier");
    EXPECT_EQ(device->name(), "Facebook");
    EXPECT_EQ(device->model(), "KZFacebookDevice");
    EXPECT_EQ(device->state(), KZDeviceState_Reachable);
    EXPECT_TRUE(device->shouldAutoConnect());
    EXPECT_EQ(manager().logins, 0);  // silent, no cached session: nothing
    // Asked for once more by hand, a silent connect without a cached session gives no answer at
    // all and leaves no connecting state behind, so a caller cannot count on its callback.
    auto silent = connect(false, true);
    settle();
    EXPECT_FALSE(silent->answered);
    EXPECT_FALSE(device->isConnecting());
}

TEST_F(FacebookDeviceTest, ConnectingWhileUnreachableOrAlreadyConnectedAnswersAtOnce) {
    online = false;
    internet->evaluate();
    settle();
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);
    auto unreachable = connect(false);
    EXPECT_TRUE(unreachable->answered);  // on the calling thread, inside the call
    EXPECT_EQ(unreachable->code, 0);
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);

    online = true;
    internet->evaluate();
    settle();
    EXPECT_EQ(device->state(), KZDeviceState_Reachable);
    auto first = connect(false);
    logInAs("u1");
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
    ASSERT_TRUE(first->answered);
    EXPECT_EQ(first->code, -100);
    auto again = connect(false);
    EXPECT_TRUE(again->answered);
    EXPECT_EQ(again->code, 0);

    // Losing the internet whatever the flags are, regaining it with a live session.
    online = false;
    internet->evaluate();
    settle();
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);
    // Back online the device goes straight to Connected, where earlier in this test it came back
    // only to Reachable; the login of u1 in between makes the difference.
    online = true;
    internet->evaluate();
    settle();
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
}

TEST_F(FacebookDeviceTest, WritePermissionWaitsForUserInfoAndPermissionInEitherOrder) {
    auto first = connect(false);
    logInAs("u1");
    ASSERT_EQ(device->state(), KZDeviceState_Connected);
    for (bool permissionFirst : {true, false}) {
        // Taken away at each pass, or the second pass would start with the permissions granted in
        // the first and end like the held connect below.
        manager().writePermissions = false;
        auto write = connect(true);
        EXPECT_FALSE(write->answered);
        // A write connect on a connected device starts two things, a reload of the user info and a
        // request for the permissions. Whichever reply comes first must leave it unanswered, so
        // each pass checks between the two.
        EXPECT_EQ(manager().reloads.back(), KZFacebookReloadOtherData);
        EXPECT_EQ(manager().askedWritePermissions, (std::vector<std::string>{"publish_stream", "video_upload"}));
        if (permissionFirst) {
            manager().answerWritePermissions(true);
            settle();
            EXPECT_FALSE(write->answered);
            manager().answerUserInfo("u1");
        } else {
            manager().answerUserInfo("u1");
            settle();
            EXPECT_FALSE(write->answered);
            manager().answerWritePermissions(true);
        }
        settle();
        EXPECT_TRUE(write->answered) << (permissionFirst ? "permission first" : "user info first");
        EXPECT_EQ(write->code, -100);
        EXPECT_EQ(device->state(), KZDeviceState_Connected);
    }
    // Holding the permissions, a connect that asks for them has nothing more to do.
    auto held = connect(true);
    EXPECT_TRUE(held->answered);
    EXPECT_EQ(held->code, 0);
}

TEST_F(FacebookDeviceTest, JoinedConnectsAreAnsweredTogetherInArrivalOrder) {
    auto first = connect(false);
    // The second connect wants write permission yet starts no login of its own: it joins the one
    // under way, and that one failure answers both with 1.
    auto second = connect(true);
    EXPECT_EQ(manager().logins, 1);
    manager().answerLoginFailed();
    settle();
    ASSERT_TRUE(first->answered && second->answered);
    EXPECT_EQ(first->code, 1);
    EXPECT_EQ(second->code, 1);
    // Both codes are equal, so the order is checked by the addresses of the answers.
    EXPECT_EQ(order, (std::vector<FacebookConnectAnswer*>{first.get(), second.get()}));
    EXPECT_EQ(device->state(), KZDeviceState_Reachable);
}

TEST_F(FacebookDeviceTest, ARefusedWritePermissionAnswersCode2AndStillConnects) {
    auto write = connect(true);
    // Only the login is answered here. The user info is held back until after the refusal, which
    // shows that the refusal reaches the caller without waiting for it.
    manager().answerLogin();
    settle();
    EXPECT_EQ(manager().reauthorizations, 1);
    manager().answerWritePermissions(false);
    settle();
    ASSERT_TRUE(write->answered);
    EXPECT_EQ(write->code, KZFacebookDeviceConnectWriteAuthFailedErrorCode);
    manager().answerUserInfo("u1");
    // The refusal ended the caller's wait but not the connect itself, which goes on to Connected
    // once the user info is in.
    ASSERT_TRUE(drainMainUntil([&] { return device->state() == KZDeviceState_Connected; }));
    EXPECT_EQ(device->currentUser()->guid(), "u1");
}

TEST_F(FacebookDeviceTest, AnotherAccountClearsTheDevicesLibraryTheSameAccountKeepsIt) {
    auto first = connect(false);
    logInAs("u1");
    ASSERT_TRUE(first->answered);
    // The starting point of the steps below: u1 is on record as the last account.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(KZFacebookDeviceLastLoggedInUserIDKey), "u1");

    // A failed ASSERT in this lambda leaves the lambda, not the test; the item count checked right
    // after each call is what stops a step whose insert failed.
    auto insertFacebookItem = [&](const char* pid) {
        bool inserted = false;
        library->insertItemWithProperties({{KZMediaItemPropertyDeviceID, KZFacebookDeviceUniqueIdentifier},
                                           {KZMediaItemPropertyPersistentID, pid}, {KZMediaItemPropertyTitle, pid}},
                                          [&](const auto&, const NSErrorPtr& error) {
                                              EXPECT_FALSE(error);
                                              inserted = true;
                                          });
        ASSERT_TRUE(drainMainUntil([&] { return inserted; }));
        bool saved = false;
        library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
        ASSERT_TRUE(drainMainUntil([&] { return saved; }));
        // The fetch queue merges the save before it runs what comes after it.
        settle();
        library->fetchQueue()->sync([] {});
        settle();
    };
    // The order counts. The u1 step runs while u1 is still the last account, so its item stays
    // (1); then u2 logs in after u1 and the item goes (0). With u2 first, the u1 step would itself
    // be a change of account.
    const struct {
        const char* account;
        std::size_t itemsAfter;
    } steps[] = {{"u1", 1}, {"u2", 0}};
    for (const auto& step : steps) {
        insertFacebookItem(step.account);
        ASSERT_EQ(facebookItemCount(), 1u);
        // Disconnected shows as soon as the call returns; Reachable is expected only after the
        // logout reply has been played and settled.
        device->disconnect();
        EXPECT_EQ(device->state(), KZDeviceState_Disconnected);
        manager().answerLogout();
        settle();
        EXPECT_EQ(device->state(), KZDeviceState_Reachable);
        // Counting starts after the logout has settled, so its state changes stay out and the one
        // expected is the step to Connected.
        int stateChanges = 0;
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZDeviceStateDidChangeNotification, Value(device), [&](const NSNotification&) { ++stateChanges; });
        auto answer = connect(false);
        logInAs(step.account);
        // Removed before the next ASSERT, which can leave the test: the observer's block refers to
        // the local stateChanges.
        NSNotificationCenter::defaultCenter().removeObserver(this);
        ASSERT_TRUE(answer->answered) << step.account;
        EXPECT_EQ(answer->code, -100);
        EXPECT_EQ(facebookItemCount(), step.itemsAfter) << step.account;
        EXPECT_EQ(stateChanges, 1);
        EXPECT_EQ(device->state(), KZDeviceState_Connected);
        // Clean for the next step.
        bool cleaned = false;
        // The u1 step keeps its item, which would make the count 2 after the next insert. The save
        // is started from the delete's completion, so cleaned is set only when both have reported
        // back.
        library->deleteAllItemsAndGroupsWithDeviceId(KZFacebookDeviceUniqueIdentifier, [&](const NSErrorPtr&) {
            library->saveWithCompletion([&](const NSErrorPtr&) { cleaned = true; });
        });
        ASSERT_TRUE(drainMainUntil([&] { return cleaned; }));
        settle();
    }
}

}  // namespace
