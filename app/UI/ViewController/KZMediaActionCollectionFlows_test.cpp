/*
 * Drives the flows of KZMediaActionUtils from start to report against scripted devices. A test
 * builds items or collections in the world, starts a flow, pumps the run loop until a form, alert
 * or sign-in screen appears, answers it as a user would, and then compares the completion's
 * report, the device calls and the banner or alert with what is expected. World and alerts are
 * shared by the steps of a test, so recorded calls, scripted failures and open alerts are cleared
 * between them; otherwise a later wait would be met by something old.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZAddToCollectionController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZTextInputViewController.h"
#include "platform/foundation/ns_url_connection.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/ui_snapshot.h"

// The collection, rename, watched, copy-to-my-cloud and block-sender flows: their alerts and forms, the
// device calls they make and their reports.
namespace {

using namespace action_test;
using Set = KZMediaEntityActionSet;

// The step completion of an add: records each call and answers with `goOn`.
struct StepRecorder {
    // One call of the completion. The step stays empty when there are no options, when they lack
    // the add-option key, or when its value is not a string.
    struct Call {
        bool done;
        std::optional<std::string> step;
    };
    std::vector<Call> calls;
    // The default stops a flow once it has named its step, so nothing is presented after it.
    bool goOn = false;
    // The returned function points back at this recorder, so the recorder has to stay alive until
    // the flow has made its last call.
    KZMediaActionUtils::CollectionCompletion completion() {
        return [this](const NSErrorPtr&, bool done, const std::optional<ValueDictionary>& options) {
            std::optional<std::string> step;
            if (options) {
                auto found = options->find(KZAddToCollectionOptionKey);
                if (found != options->end() && found->second.asString()) step = *found->second.asString();
            }
            calls.push_back({done, step});
            return goOn;
        };
    }
};

class CollectionFlowsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The members are built before this body runs, so the idiom is set on a finished world and
    // before any flow starts.
    CollectionFlowsTest() { world.setIdiom(GetParam()); }
    // A phone item with a local file, the kind that has to be uploaded before a cloud collection
    // can hold it. The size is given in mebibytes and stored in bytes, as a signed 64-bit value.
    KZMediaItemPtr phoneFile(const std::string& title, std::uint64_t mebibytes) {
        return world.item(world.phone, title, {{KZMediaItemPropertyLocalFileLocation, 1},
                                               {KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(mebibytes * kFlowRoomMiB))}});
    }
    // An item already on the cloud: it has a size but no local file location.
    KZMediaItemPtr cloudVideo(const std::string& title, std::uint64_t mebibytes) {
        return world.item(world.cloud, title, {{KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(mebibytes * kFlowRoomMiB))}});
    }
    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    std::string idiom() const { return pad() ? "tablet" : "phone"; }
    // Null both when nothing is presented and when the presented screen is not a text form, so it
    // serves as the condition to wait on.
    std::shared_ptr<KZTextInputViewController> shownForm() const {
        return std::dynamic_pointer_cast<KZTextInputViewController>(world.root->presentedViewController());
    }
    // Types into the shown form and presses done (or cancel).
    bool answerForm(const std::optional<std::string>& typed) {
        // The form may appear only after some turns of the run loop. A false result means that it
        // never came, and the callers assert on it.
        if (!ActionTestWorld::pumpUntil([&] { return shownForm() != nullptr; })) return false;
        auto form = shownForm();
        // An empty optional means cancel. A string, even one of spaces, is typed and confirmed
        // with done.
        if (!typed) {
            form->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        } else {
            form->textField()->insertText(*typed);
            form->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        }
        // Lets the work queued by the button press run before the caller looks at the outcome.
        ActionTestWorld::pump();
        return true;
    }
    // Matches at the start of the text only and keeps the order of the calls. A short prefix
    // gathers several kinds: "cloud.delete" finds both deleteCollection and deleteEntities.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& call : world.calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    // Has to stay above the storage room, which is built from it and has to be destroyed before
    // it.
    ActionTestWorld world{"CollectionFlowsTest"};
    // 24 MiB free on the cloud.
    FlowStorageRoom room{world, 4096, 1024, 1000};
};

// A request for the media picker is honoured with or without a set. Otherwise the set alone
// decides: no set leads to a new collection, a set to an existing one, even if the caller asked
// for the opposite. So "no set, existing asked" ends at the new collection.
TEST_P(CollectionFlowsTest, TheAddOptionIsMappedFromTheSetAndTheCallersChoice) {
    struct Case {
        const char* name;
        bool withItems;
        std::optional<std::string> asked;
        std::string step;
    };
    const std::vector<Case> cases = {
        {"no set, no option", false, std::nullopt, KZAddToCollectionOptionAddToNewCollection},
        {"no set, existing asked", false, KZAddToCollectionOptionAddToExistingCollection, KZAddToCollectionOptionAddToNewCollection},
        {"no set, media picker", false, KZAddToCollectionOptionAddWithMediaPicker, KZAddToCollectionOptionAddWithMediaPicker},
        {"items, new asked", true, KZAddToCollectionOptionAddToNewCollection, KZAddToCollectionOptionAddToExistingCollection},
        {"items, no option", true, std::nullopt, KZAddToCollectionOptionAddToExistingCollection},
        {"items, media picker", true, KZAddToCollectionOptionAddWithMediaPicker, KZAddToCollectionOptionAddWithMediaPicker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepRecorder steps;  // answers NO: the step is only named
        ValueDictionary options;
        // With nothing asked the key is left out altogether, which is not the same as an empty
        // value under it.
        if (c.asked) options[KZAddToCollectionOptionKey] = Value(*c.asked);
        // A null set stands for "no set"; it is not a set without entities.
        auto set = c.withItems ? Set::actionSetWithEntities({cloudVideo("Reef", 1)}) : nullptr;
        KZMediaActionUtils::performCollectionAction(set, CGRectZero, nullptr, world.root, options, {}, steps.completion());
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !steps.calls.empty(); }));
        // One more pump after the first call, so that a second, late call would show up in the
        // count below.
        ActionTestWorld::pump();
        ASSERT_EQ(steps.calls.size(), 1u);
        // Not done: the flow is only asking whether to go on with the step it names.
        EXPECT_FALSE(steps.calls[0].done);
        EXPECT_EQ(steps.calls[0].step, c.step);
        EXPECT_FALSE(world.root->presentedViewController()) << "an answer NO stops before anything is shown";
    }
}

TEST_P(CollectionFlowsTest, OnlyUploadableLocalItemsCountForStorageAndSignInCancelledReportsCancelled) {
    // 24 MiB free on the cloud: the phone file fits; the big cloud video would not, but it is not uploaded.
    StepRecorder steps;
    // Counted together the two would need 5 + 500 = 505 MiB and the prompt would come up. Only the
    // phone file's 5 MiB count, which fit into 24.
    auto set = Set::actionSetWithEntities({phoneFile("Kite", 5), cloudVideo("Reef", 500)});
    KZMediaActionUtils::performCollectionAction(set, CGRectZero, nullptr, world.root, {}, {}, steps.completion());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !steps.calls.empty(); }));
    // The step is named without any prompt having been answered, so the storage check has let the
    // set pass.
    EXPECT_EQ(steps.calls[0].step, std::optional<std::string>(KZAddToCollectionOptionAddToExistingCollection));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "no cloud-full prompt";

    // A phone file too big for the cloud: the full prompt, and a cancel.
    StepRecorder full;
    // Here the 500 MiB are a local file that needs uploading, more than the 24 free.
    KZMediaActionUtils::performCollectionAction(Set::actionSetWithEntities({phoneFile("Huge", 500)}), CGRectZero, nullptr, world.root,
                                                {}, {}, full.completion());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto alert = newestAlert();
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !full.calls.empty(); }));
    // A cancelled prompt ends the flow: done, and no step named.
    EXPECT_TRUE(full.calls[0].done);
    EXPECT_FALSE(full.calls[0].step);

    // Nobody signed in and the sign-in cancelled: cancelled, nothing shown.
    world.signInToCloud(false);
    StepRecorder signIn;
    KZMediaActionUtils::performCollectionAction(Set::actionSetWithEntities({phoneFile("Kite", 5)}), CGRectZero, nullptr, world.root, {},
                                                {}, signIn.completion());
    // The sign-in screen is asked for during the flow, so it has to be awaited before it can be
    // finished.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.signInScreens.empty(); }));
    world.signInScreens.back()->finish(4);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !signIn.calls.empty(); }));
    EXPECT_TRUE(signIn.calls[0].done);
    // The end is reported once, and no step is named before or after it.
    EXPECT_EQ(signIn.calls.size(), 1u);
}

// Deleting collections and removing items from one share a table, since both offer a mild choice,
// a thorough choice and cancel. The flag in each case picks the flow, and with it the title, the
// buttons and the expected calls.
TEST_P(CollectionFlowsTest, DeletingCollectionsAndRemovingFromOneOfferTwoChoicesAndCancel) {
    auto trips = world.collection(world.cloud, "Trips", {});
    auto pets = world.collection(world.cloud, "Pets", {});
    struct Case {
        const char* name;
        bool remove;
        std::string buttonKey;
        bool cancelled;
        // The options at the end of each text tell the choices apart: remove_from_collection
        // leaves the videos alone, delete_from_all takes them too.
        std::vector<std::string> calls;  // with the options the cloud was given
    };
    const std::vector<Case> cases = {
        {"delete only the collections", false, "MIAC_DELETE_COLLECTION_ONLY", false,
         {"cloud.deleteCollection Trips remove_from_collection", "cloud.deleteCollection Pets remove_from_collection"}},
        {"delete with the videos", false, "MIAC_DELETE_COLLECTION_VIDEOS", false,
         {"cloud.deleteCollection Trips delete_from_all", "cloud.deleteCollection Pets delete_from_all"}},
        {"delete cancelled", false, "SH_CANCEL", true, {}},
        {"remove the items", true, "MIAC_REMOVE_ITEMS", false,
         {"cloud.deleteEntities Reef from Trips item=remove_from_collection collection=remove_from_collection"}},
        {"remove and delete", true, "MIAC_REMOVE_AND_DELETE_ITEMS", false,
         {"cloud.deleteEntities Reef from Trips item=delete_from_all collection=delete_from_all"}},
        {"remove cancelled", true, "SH_CANCEL", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The world keeps recording from case to case; without this the calls of the previous case
        // would be compared again.
        world.calls.clear();
        FlowReport report;
        if (c.remove) {
            KZMediaActionUtils::performDeleteFromCollectionAction({cloudVideo("Reef", 1)}, trips, report.completion());
        } else {
            KZMediaActionUtils::performDeleteCollectionAction({trips, pets}, report.completion());
        }
        // Read without pumping: the alert is already up when the flow function returns.
        auto alert = newestAlert();
        ASSERT_TRUE(alert);
        // One item to remove gives the fixed singular title; two collections to delete give the
        // plural title filled with 2.
        EXPECT_EQ(alert->title(), c.remove ? text("MIAC_REMOVE_SINGLE_COLLECTION_TITLE")
                                           : KZLocalizedFormat("MIAC_DELETE_MULTIPLE_COLLECTIONS_TITLE", {Value(std::int64_t{2})}));
        EXPECT_TRUE(alert->message().empty());
        const std::vector<std::string> expected =
            c.remove ? std::vector<std::string>{text("MIAC_REMOVE_ITEMS"), text("MIAC_REMOVE_AND_DELETE_ITEMS"), text("SH_CANCEL")}
                     : std::vector<std::string>{text("MIAC_DELETE_COLLECTION_ONLY"), text("MIAC_DELETE_COLLECTION_VIDEOS"), text("SH_CANCEL")};
        EXPECT_EQ(buttonTitles(alert), expected);
        // Cancel is the last of the three buttons, index 2 counted from zero.
        EXPECT_EQ(alert->cancelButtonIndex(), 2);
        // Taken only in the cancelled cases, which gives one picture of each kind of alert per
        // idiom instead of three equal ones.
        if (c.cancelled) UISnapshotScreen(pad() ? 1 : 2, idiom() + (c.remove ? ".remove-alert" : ".delete-alert"));
        ASSERT_TRUE(ActionTestWorld::pressAlertButton(c.buttonKey));
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
        // Exactly one report is expected, carrying the cancelled flag of the case.
        EXPECT_TRUE(report.once(c.cancelled));
        // Gives late device calls time to arrive, which matters most for the cancelled cases,
        // where the list has to stay empty.
        ActionTestWorld::pump();
        EXPECT_EQ(callsStartingWith("cloud.delete"), c.calls);
        // The cloud's answer brings a banner; it is awaited so that none is left for the next case.
        if (!c.cancelled) {
            EXPECT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::banners().empty(); }));
        }
        ActionTestWorld::clearBanners();
        // A leftover alert would be taken for the next case's by newestAlert.
        for (const auto& open : UIAlertView::visibleAlerts()) open->dismissWithClickedButtonIndex(open->cancelButtonIndex(), false);
    }

    // The other titles: one collection, several entities; no completion is fine.
    KZMediaActionUtils::performDeleteCollectionAction({trips}, nullptr);
    EXPECT_EQ(newestAlert()->title(), text("MIAC_DELETE_SINGLE_COLLECTION_TITLE"));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    // Two items and one collection: the 2 in the title counts the items to remove, not the
    // collections.
    KZMediaActionUtils::performDeleteFromCollectionAction({cloudVideo("Reef", 1), cloudVideo("Bay", 1)}, trips, nullptr);
    EXPECT_EQ(newestAlert()->title(), KZLocalizedFormat("MIAC_REMOVE_MULTIPLE_COLLECTIONS_TITLE", {Value(std::int64_t{2})}));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    ActionTestWorld::pump();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// Three rounds on the same collection: a scripted failure, a success, and two answers that send
// nothing to the cloud.
TEST_P(CollectionFlowsTest, RenamingACollectionTrimsTheNameAndReportsTheAnswer) {
    auto trips = world.collection(world.cloud, "Trips", {});
    // A failure, then a success.
    world.cloud->script.failures["renameCollection"] = NSError::errorWithDomain("test", 1);
    KZMediaActionUtils::performRenameCollectionWithGroup(trips, world.root);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return shownForm() != nullptr; }));
    EXPECT_EQ(shownForm()->title(), text("MIAC_RENAME_COLLECTION_TITLE"));
    EXPECT_EQ(shownForm()->doneButton()->titleForState(UIControlStateNormal), text("SH_RENAME"));
    EXPECT_EQ(shownForm()->textField()->placeholder(), text("SH_NEW_NAME"));
    EXPECT_EQ(shownForm()->modalPresentationStyle(), UIModalPresentationFormSheet);
    // Spaces and tabs go from both ends while the inner space stays: the cloud is asked for
    // "Summer trips".
    ASSERT_TRUE(answerForm(std::string(" \tSummer trips \t")));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(newestAlert()->message(), text("MI_RENAME_COLLECTION_FAIL"));
    EXPECT_EQ(callsStartingWith("cloud.renameCollection"), (std::vector<std::string>{"cloud.renameCollection Trips to Summer trips"}));
    // The form closes although the rename failed; the failure is told by the alert alone.
    EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
    // Closed here so that the root is free of alerts before the next round starts.
    newestAlert()->dismissWithClickedButtonIndex(0, false);

    world.cloud->script.failures.clear();
    KZMediaActionUtils::performRenameCollectionWithGroup(trips, world.root);
    ASSERT_TRUE(answerForm(std::string("Winter")));
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(text("MI_RENAME_COLLECTION_DONE")));

    // Spaces only and a cancel: no request, the form closes.
    for (const std::optional<std::string>& typed : {std::optional<std::string>("   "), std::optional<std::string>()}) {
        // The two renames sent above are still recorded and would fail the check for no request.
        world.calls.clear();
        KZMediaActionUtils::performRenameCollectionWithGroup(trips, world.root);
        ASSERT_TRUE(answerForm(typed));
        EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
        EXPECT_TRUE(callsStartingWith("cloud.renameCollection").empty());
    }
}

// One rename of an item with two copies sends one request to each device holding a copy, and
// reports once, after both have answered.
TEST_P(CollectionFlowsTest, RenamingAnItemGoesPerCopyAndWaitsForEveryAnswer) {
    auto onCloud = world.item(world.cloud, "Surf", {{KZMediaItemPropertyGlobalPersistentID, "g.surf"}});
    auto onDesktop = world.item(world.desktop, "Surf", {{KZMediaItemPropertyGlobalPersistentID, "g.surf"}});
    // Both copies carry the same global id; the virtual item presents them as one video to the
    // flow.
    auto surf = ActionTestWorld::virtualItem({onCloud, onDesktop});
    struct Case {
        const char* name;
        std::optional<std::string> typed;
        bool cloudFails;
        std::vector<std::string> renames;
        bool error;
        bool cancelled;
        bool failureAlert;
        // Serves as a switch as well as a value: 7 makes an error of a plain test domain, any
        // other code one of the URL error domain.
        long failureCode = 7;
        // The text for an ordinary failure. A host that cannot be reached gets the text about the
        // unavailable cloud instead, so that case overrides it.
        const char* alertText = "MI_RENAME_VIDEO_FAIL";
    };
    const std::vector<Case> cases = {
        {"both copies renamed", std::string(" Big surf "), false,
         {"cloud.renameMediaItem Surf to Big surf", "world.desktop.renameMediaItem Surf to Big surf"}, false, false, false},
        {"the cloud copy fails", std::string("Big surf"), true,
         {"cloud.renameMediaItem Surf to Big surf", "world.desktop.renameMediaItem Surf to Big surf"}, true, false, true},
        {"the cloud cannot be reached", std::string("Big surf"), true,
         {"cloud.renameMediaItem Surf to Big surf", "world.desktop.renameMediaItem Surf to Big surf"}, true, false, true,
         NSURLErrorCannotConnectToHost, "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE"},
        {"spaces only", std::string("   "), false, {}, false, false, false},
        {"cancelled", std::nullopt, false, {}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.calls.clear();
        world.cloud->script.failures.clear();
        if (c.cloudFails)
            world.cloud->script.failures["renameMediaItem"] =
                NSError::errorWithDomain(c.failureCode == 7 ? "test" : NSURLErrorDomain, c.failureCode);
        FlowReport report;
        KZMediaActionUtils::performRenameAction(surf, world.root, report.completion());
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return shownForm() != nullptr; }));
        EXPECT_EQ(shownForm()->title(), KZLocalizedFormat("MIAC_RENAME_VIDEO_TITLE", {Value(std::string("Surf"))}));
        // True for the first case alone: no failure, a typed name and two renames. The form looks
        // the same in the others.
        if (!c.cloudFails && c.typed && c.renames.size() == 2) UISnapshotScreen(pad() ? 1 : 2, idiom() + ".rename-form");
        ASSERT_TRUE(answerForm(c.typed));
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
        // After the first report, a further pump would bring out a second one, made per copy
        // rather than per item.
        ActionTestWorld::pump();
        ASSERT_EQ(report.calls.size(), 1u);
        EXPECT_EQ(report.calls[0].cancelled, c.cancelled);
        EXPECT_EQ(report.calls[0].error != nullptr, c.error);
        if (c.cloudFails) {
            EXPECT_EQ(report.calls[0].error->code(), c.failureCode) << "the first failure is carried";
        }
        // The cloud's calls are listed first and the desktop's after them, so the comparison does
        // not depend on which device was asked first.
        std::vector<std::string> renames = callsStartingWith("cloud.renameMediaItem");
        for (const auto& call : callsStartingWith("world.desktop.renameMediaItem")) renames.push_back(call);
        EXPECT_EQ(renames, c.renames);
        // A cancel carries an error too but shows no alert, so the presence of an error is not
        // enough to expect one.
        EXPECT_EQ(!UIAlertView::visibleAlerts().empty(), c.failureAlert);
        if (c.failureAlert) {
            EXPECT_EQ(newestAlert()->message(), text(c.alertText));
        }
        for (const auto& open : UIAlertView::visibleAlerts()) open->dismissWithClickedButtonIndex(open->cancelButtonIndex(), false);
        EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
    }
}

// Covers the flows that need no form: blocking senders with its confirmation, copying to the own
// cloud, and marking as watched.
TEST_P(CollectionFlowsTest, WatchedCopyAndBlockSenderReportAsAsked) {
    auto ann1 = world.item(world.cloud, "Ann one", {{KZMediaItemPropertyShareState, 4}});
    auto ann2 = world.item(world.cloud, "Ann two", {{KZMediaItemPropertyShareState, 4}});
    auto bob = world.item(world.cloud, "Bob one", {{KZMediaItemPropertyShareState, 4}});
    auto nobody = world.item(world.cloud, "Nobody", {{KZMediaItemPropertyShareState, 4}});
    world.addSender(ann1, "ann@example.org");
    world.addSender(ann2, "ann@example.org");
    world.addSender(bob, "bob@example.org");

    // Sender names: deduplicated in order; none gives the empty string.
    struct Case {
        const char* name;
        std::vector<KZMediaEntityPtr> entities;
        std::string names;
    };
    // The first list names one sender twice, around another: ann, bob, ann gives "ann, bob", each
    // name at its first place.
    for (const auto& c : std::vector<Case>{{"two people, one twice", {ann1, bob, ann2}, "ann, bob"},
                                           {"no sender", {nobody}, ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KZMediaActionUtils::blockSenderNamesForEntities(c.entities), c.names);
        // The confirmation comes up even with no sender known; its message is then filled with an
        // empty name.
        KZMediaActionUtils::performBlockSenderAction(c.entities);
        ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
        auto alert = newestAlert();
        EXPECT_EQ(alert->title(), text("BLOCK_SENDER_TITLE"));
        EXPECT_EQ(alert->message(), KZLocalizedFormat("BLOCK_SENDER_MESSAGE", {Value(c.names)}));
        // Cancel stands first here, unlike in the collection alerts, where it is last; the test
        // presses it through cancelButtonIndex and not by position.
        EXPECT_EQ(buttonTitles(alert), (std::vector<std::string>{text("BLOCK_SENDER_CANCEL"), text("BLOCK_SENDER_BLOCK")}));
        if (!c.names.empty()) UISnapshotScreen(pad() ? 1 : 2, idiom() + ".block-alert");
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        ActionTestWorld::pump();
    }
    EXPECT_TRUE(callsStartingWith("cloud.blockMediaItemSenders").empty()) << "cancelled twice";

    KZMediaActionUtils::performBlockSenderAction({ann1, bob});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("BLOCK_SENDER_BLOCK"));
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(text("BLOCK_SENDER_SUCCESS_MESSAGE")));
    // The cloud is asked once per item, in the order in which the items were given.
    EXPECT_EQ(callsStartingWith("cloud.blockMediaItemSenders"),
              (std::vector<std::string>{"cloud.blockMediaItemSenders Ann one keeping", "cloud.blockMediaItemSenders Bob one keeping"}));

    // The key names the item as well as the call, so Ann's request still succeeds. One failure
    // among the two is enough for the failure alert.
    world.cloud->script.failures["blockMediaItemSenders Bob one"] = NSError::errorWithDomain("test", 3);
    KZMediaActionUtils::performBlockSenderAction({ann1, bob});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("BLOCK_SENDER_BLOCK"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(newestAlert()->message(), text("BLOCK_SENDER_FAIL_MESSAGE"));
    EXPECT_EQ(buttonTitles(newestAlert()), (std::vector<std::string>{text("BLOCK_SENDER_DISMISS")}));
    // Closed before the copy flow starts, since the wait there ends at any visible alert.
    newestAlert()->dismissWithClickedButtonIndex(0, false);

    // Copy to my cloud: a failure gives the alert alone.
    world.cloud->script.answers["canCopyEntityToMyCloudAccount"] = [](const KZMediaItemPtr&) { return true; };
    world.calls.clear();
    world.cloud->script.failures["copyEntityToMyCloudAccount Ann two"] = NSError::errorWithDomain("test", 4);
    KZMediaActionUtils::performCopyItemsToMyCloud({ann1, ann2});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(newestAlert()->message(), text("MI_POPUP_COPY_CLOUD_FAIL"));
    newestAlert()->dismissWithClickedButtonIndex(0, false);

    // Mark as watched: straight to the cloud, nothing shown.
    world.calls.clear();
    // The flow asks the device whether the item can be marked, so the script has to say yes for
    // the call to be made.
    world.cloud->script.answers["canMarkMediaItemAsWatched"] = [](const KZMediaItemPtr&) { return true; };
    auto fresh = world.item(world.cloud, "Fresh", {{KZMediaItemPropertyShareState, 4}});
    KZMediaActionUtils::performMarkWatchedAction({fresh});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !callsStartingWith("cloud.markMediaItemAsWatched").empty(); }));
    // The call alone would end the wait; this extra turn gives an unwanted alert the chance to
    // appear before the check.
    ActionTestWorld::pump();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// Each flow runs once per idiom, and the names Phone and Tablet mark the runs in the test's
// output.
INSTANTIATE_TEST_SUITE_P(Idioms, CollectionFlowsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
