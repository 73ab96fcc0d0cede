/*
 * Tests the person filter screens, and the share details beside them, against a test world and a
 * scripted Facebook manager. The filters made within a test edit one common descriptor and report
 * to one recorder, so the result of a tap is read from the descriptor and the number of notices
 * from the recorder. Taps are played by helpers that do the table's part and the callback's part.
 * Alerts and session changes are handled later on the run loop, so the tests about them pump it
 * before they check.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/FacebookManager/KZFacebookManagerKeys.h"
#include "app/UI/ViewController/KZFacebookFriendsFilterViewController.h"
#include "app/UI/ViewController/KZMediaShareParticipantViewController.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "tests/support/action_test_world.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/ui_snapshot.h"

namespace {

using action_test::ActionTestWorld;

// Counts the calls and ignores their arguments; what was chosen is read from the test's own
// descriptor.
class FilterRecorder : public KZPersonFilterViewControllerDelegate {
public:
    void personFilterViewControllerDidChangeQueryDescriptor(const UIViewControllerPtr&, const KZMediaItemsQueryDescriptorPtr&) override {
        ++changes;
    }
    void personFilterViewControllerDidCancel(const UIViewControllerPtr&) override { ++cancels; }
    int changes = 0;
    int cancels = 0;
};

NSIndexPath person(long row) { return NSIndexPath::indexPathForRow(row, 2); }

// The framework makes a new fixture for each test, so descriptor, counts and scripted answers
// start afresh. Within one test they carry over from filter to filter, and a test that makes
// several has to allow for that.
class FriendsFilterTest : public ::testing::Test {
protected:
    FriendsFilterTest() {
        facebook.manager->loggedIn = true;
        facebook.manager->meRecord = Value(ValueDictionary{{KZFacebookManagerKeyUserDisplayName, "Wanda World"}});
        // Ids and names sort alike, so person(0), person(1) and person(2) are Al Ash, Bea Brook
        // and Cy Crane.
        facebook.manager->friendsWithVideosRecord = Value(ValueDictionary{
            {"f2", Value(ValueDictionary{{KZFacebookManagerKeyUserDisplayName, "Bea Brook"}})},
            {"f1", Value(ValueDictionary{{KZFacebookManagerKeyUserDisplayName, "Al Ash"}})},
            {"f3", Value(ValueDictionary{{KZFacebookManagerKeyUserDisplayName, "Cy Crane"}})},
        });
    }
    std::shared_ptr<KZFacebookFriendsFilterViewController> filter(bool multiple) {
        auto made = KZFacebookFriendsFilterViewController::filterWithQueryDescriptor(descriptor, recorder);
        // Loads the view, which creates the table that the next two lines use.
        made->view();
        made->tableView->setAllowsMultipleSelection(multiple);
        made->tableView->layoutIfNeeded();
        return made;
    }
    std::vector<std::string> names() const {
        return KZFacebookFriendsFilterViewController::personNamesFromQueryDescriptor(descriptor).value_or(std::vector<std::string>{"<none>"});
    }
    // Selecting a row in code does not reach the delegate, so the helper does both steps of a
    // touch: first the table's selection, then the callback.
    static void tap(KZPersonFilterViewController& screen, const NSIndexPath& row) {
        screen.tableView->selectRowAtIndexPath(row, false, UITableViewScrollPositionNone);
        screen.didSelectRowAtIndexPath(*screen.tableView, row);
    }
    static void untap(KZPersonFilterViewController& screen, const NSIndexPath& row) {
        screen.tableView->deselectRowAtIndexPath(row, false);
        screen.didDeselectRowAtIndexPath(*screen.tableView, row);
    }

    // Members are built in this order and destroyed in reverse, so the scripted manager exists
    // only while the world does.
    ActionTestWorld world{"person-filters"};
    ScriptedFacebookManagerInstallation facebook;
    KZMediaItemsQueryDescriptorPtr descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    std::shared_ptr<FilterRecorder> recorder = std::make_shared<FilterRecorder>();
};

TEST_F(FriendsFilterTest, ListsTheFriendsByNameWithTheUserInTheHeader) {
    auto friends = filter(false);
    EXPECT_EQ(friends->tableData(), (std::vector<Value>{Value("f1"), Value("f2"), Value("f3")}));
    EXPECT_EQ(friends->nameForIndexPath(person(1)), "Bea Brook");
    EXPECT_EQ(friends->userButton->titleForState(UIControlStateNormal), "Wanda World");
    // The user is offered by the button in the header, so the list needs no Me row.
    EXPECT_TRUE(friends->hideMeFilter());
    EXPECT_FALSE(friends->hideEveryoneFilter());
    EXPECT_TRUE(friends->signedOutView->isHidden());
    EXPECT_TRUE(friends->doEveryoneFilterPredicatesMatch()) << "no predicates: Everyone";
    // Row 0 of section 1 is the Everyone row. It is selected without a tap, because configureCell
    // finds no predicates in the descriptor.
    auto everyone = friends->tableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    ASSERT_TRUE(everyone);
    EXPECT_TRUE(everyone->isSelected());

    UIView canvas(CGRectMake(0, 0, 320, 260));
    friends->view()->setFrame(canvas.bounds());
    canvas.addSubview(friends->view());
    tap(*friends, person(1));
    // Makes configureCell run again, so the selection checked below has also passed through the
    // descriptor's predicates.
    friends->tableView->reloadData();
    friends->tableView->layoutIfNeeded();
    auto chosen = std::dynamic_pointer_cast<KZPersonTableViewCell>(friends->tableView->cellForRowAtIndexPath(person(1)));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isSelected());
    EXPECT_EQ(chosen->nameLabel->text(), "Bea Brook");
    UISnapshotView(canvas, 2, "friends-filter");

    // Signed out of Facebook: no Everyone row and no header.
    world.facebook->setState(KZDeviceState_Disconnected);
    // The new filter is made after the state change, because which parts it shows depends on the
    // session at that time.
    auto signedOut = filter(false);
    EXPECT_TRUE(signedOut->hideEveryoneFilter());
    EXPECT_TRUE(signedOut->signedInView->isHidden());
    // The scripted manager goes on answering with its three friends whatever the device's state,
    // so the rows remain.
    EXPECT_EQ(signedOut->tableData().size(), 3u);
    world.facebook->setState(KZDeviceState_Connected);
}

// Each tap on a person first goes back to the Everyone predicates, here none, and then adds that
// person, so Al Ash is gone once Bea Brook is tapped. Each tap is still one notice: 2 after the
// friends, 3 after Everyone.
TEST_F(FriendsFilterTest, SingleSelectionKeepsTheLastChoice) {
    auto friends = filter(false);
    tap(*friends, person(0));
    tap(*friends, person(1));
    EXPECT_EQ(names(), (std::vector<std::string>{"Bea Brook"}));
    EXPECT_EQ(recorder->changes, 2);
    tap(*friends, NSIndexPath::indexPathForRow(0, 1));
    EXPECT_FALSE(descriptor->predicates()) << "Everyone clears";
    EXPECT_EQ(recorder->changes, 3);
}

TEST_F(FriendsFilterTest, MultipleSelectionAccumulatesInOrder) {
    auto friends = filter(true);
    tap(*friends, person(0));
    tap(*friends, person(1));
    EXPECT_EQ(names(), (std::vector<std::string>{"Al Ash", "Bea Brook"}));
    untap(*friends, person(0));
    EXPECT_EQ(names(), (std::vector<std::string>{"Bea Brook"}));
    untap(*friends, person(1));
    // Taking out the last name leaves no predicates at all, not a predicate with an empty list, so
    // the Everyone row matches again.
    EXPECT_FALSE(descriptor->predicates());
    // Two taps and two removals: with multiple selection a deselection is reported as well.
    EXPECT_EQ(recorder->changes, 4);

    // A name chosen again replaces the predicates with the one person predicate.
    descriptor->setPredicates(KZMediaPropertyPredicates{KZSharedUIUtils::sharedFilterPredicateForMediaShareState(4)});
    // The descriptor starts with a share state predicate, which must not survive: after both calls
    // one predicate is left, and it holds the name once.
    friends->addPersonNameToPredicate("Cy Crane");
    friends->addPersonNameToPredicate("Cy Crane");
    ASSERT_TRUE(descriptor->predicates());
    EXPECT_EQ(descriptor->predicates()->size(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Cy Crane"}));
}

TEST_F(FriendsFilterTest, TheUserButtonFiltersByTheUserAndItsRemovalIsTold) {
    auto friends = filter(true);
    // With multiple selection the button is a toggle. The first touch adds the user's display name
    // like a friend's, the second takes it out.
    friends->touchedUserButton();
    EXPECT_EQ(names(), (std::vector<std::string>{"Wanda World"}));
    EXPECT_TRUE(friends->userButton->isSelected());
    EXPECT_EQ(recorder->changes, 1);
    friends->touchedUserButton();
    EXPECT_FALSE(descriptor->predicates());
    EXPECT_FALSE(friends->userButton->isSelected());
    EXPECT_EQ(recorder->changes, 2) << "the grid hears the removal";

    // With single selection the user replaces the chosen friend, and a second tap does nothing.
    auto single = filter(false);
    // The descriptor is empty again after the second touch above, so a friend is chosen first to
    // give the user something to replace.
    tap(*single, person(2));
    single->touchedUserButton();
    EXPECT_EQ(names(), (std::vector<std::string>{"Wanda World"}));
    single->touchedUserButton();
    EXPECT_EQ(names(), (std::vector<std::string>{"Wanda World"}));
}

// The filter's header lies within the popover the tab shows it in, signed in (304 points wide) and signed out
// (190): the person's name and Sign Out, or the sign-in button, inside its width.
TEST_F(FriendsFilterTest, TheHeaderFitsThePopoversWidth) {
    const struct {
        int state;
        double width;
    } cases[] = {{KZDeviceState_Connected, 304}, {KZDeviceState_Reachable, 190}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Has to come before the filter is made, since the filter picks its header by the state it
        // finds.
        world.facebook->setState(c.state);
        auto shown = filter(false);
        shown->view()->setFrame(CGRectMake(0, 0, c.width, 308));
        const auto& header = c.state == KZDeviceState_Connected ? shown->signedInView : shown->signedOutView;
        EXPECT_EQ(header->frame().size.width, c.width);
        for (const auto& button : {shown->userButton, shown->signOutButton, shown->signInButton}) {
            // Passes over the buttons of the header that is not under test, so each case measures
            // only its own.
            if (button->superview() != header) continue;
            EXPECT_GE(button->frame().origin.x, 0);
            // Button frames are relative to the header, whose width was just checked to be the
            // popover's. At 190 points a button that starts at 20 may be at most 170 wide.
            EXPECT_LE(button->frame().origin.x + button->frame().size.width, c.width);
        }
    }
    world.facebook->setState(KZDeviceState_Connected);
}

// A filter shown while the session comes back or when the person signs out elsewhere closes, as after its
// own sign-in or sign-out (the next one is made for the new state); the person's data arriving while it
// shows the person signed in is shown at once.
TEST_F(FriendsFilterTest, TheFilterShownFollowsTheSessionAndThePersonsData) {
    // Kept aside so that each case can withhold the record and then give it back.
    const Value wanda = facebook.manager->meRecord;
    const struct {
        const char* what;
        int stateBefore;
        bool nameBefore;
        int stateAfter;
        bool closes;
    } cases[] = {
        {"the session comes back", KZDeviceState_Reachable, true, KZDeviceState_Connected, true},
        {"the person's data arrives after the session", KZDeviceState_Connected, false, KZDeviceState_Connected, false},
        {"signed out elsewhere", KZDeviceState_Connected, true, KZDeviceState_Disconnected, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.facebook->setState(c.stateBefore);
        // An empty record plays the part of data that has not arrived when the filter is made.
        facebook.manager->meRecord = c.nameBefore ? wanda : Value(ValueDictionary{});
        // The recorder is shared by all cases, so the closes of the case before must not count.
        recorder->cancels = 0;
        auto shown = filter(false);
        facebook.manager->meRecord = wanda;
        // In the second case the state is Connected before and after, so only the reload below can
        // bring the name in.
        world.facebook->setState(c.stateAfter);
        // Sent in every case. The second case gets it and stays open, which shows that the closing
        // in the others comes from the session's change and not from the reload.
        facebook.manager->answerReload(KZFacebookDidReloadOtherDataNotification);
        if (c.closes) {
            EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return recorder->cancels > 0; }));
            // Gives a second request to close the chance to arrive, without which the count of one
            // would prove little.
            ActionTestWorld::pump();
            EXPECT_EQ(recorder->cancels, 1) << "asked to close once";
        } else {
            // The title starts without the name, so the wait ends only when the filter on screen
            // has updated itself.
            EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return shown->userButton->titleForState(UIControlStateNormal) == "Wanda World"; }));
            EXPECT_EQ(recorder->cancels, 0);
        }
    }
    world.facebook->setState(KZDeviceState_Connected);
}

TEST_F(FriendsFilterTest, SigningOutAsksFirst) {
    auto friends = filter(false);
    friends->touchedSignOutButton();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::alerts().empty(); }));
    // Cancelling must leave both the session and the filter as they were, hence the two zero
    // counts below.
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    ActionTestWorld::pump();
    EXPECT_EQ(facebook.manager->logouts, 0);
    EXPECT_EQ(recorder->cancels, 0);
    friends->touchedSignOutButton();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::alerts().empty(); }));
    auto alert = ActionTestWorld::alerts().back();
    // Button 1 goes through with signing out: one logout follows, and one request to close the
    // filter.
    alert->tapButtonAtIndex(1);
    ActionTestWorld::pump();
    EXPECT_EQ(facebook.manager->logouts, 1);
    EXPECT_EQ(recorder->cancels, 1);
}

KZMediaShareParticipantPtr participant(const std::string& id, const std::string& email) {
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(
        {{KZMediaShareParticipantPropertyID, id}, {KZMediaShareParticipantPropertyIDType, 1}, {KZMediaShareParticipantPropertyEmail, email}});
}

TEST_F(FriendsFilterTest, ParticipantPicksBecomeOneFilterAndDropBackToTheShareState) {
    // This screen has its own factory, so the descriptor, delegate and multiple selection that the
    // fixture's helper would set are set by hand.
    auto recipients = KZMediaShareParticipantViewController::initWithShareState(2);
    recipients->setQueryDescriptor(descriptor);
    recipients->setDelegate(recorder);
    recipients->view();
    recipients->tableView->setAllowsMultipleSelection(true);
    // Puts Ann in row 0 and Bo in row 1. It follows view() so that there is a table to reload.
    recipients->reloadTableWithData({Value(participant("p-ann", "ann@example.org")), Value(participant("p-bo", "bo@example.org"))});
    descriptor->setPredicates(KZMediaShareParticipantViewController::predicatesForShareState(2));
    // The base test is false as soon as the descriptor holds predicates, so a true answer rests on
    // the subclass's own comparison with the share state's predicates.
    EXPECT_TRUE(recipients->doMeFilterPredicatesMatch());
    EXPECT_FALSE(recipients->doEveryoneFilterPredicatesMatch());

    // Bo is picked before Ann, against the order of the rows, so that the value below can tell
    // pick order from row order.
    tap(*recipients, person(1));
    tap(*recipients, person(0));
    ASSERT_TRUE(descriptor->predicates());
    // The picks do not pile up beside the share state predicate: one predicate with both ids takes
    // its place.
    ASSERT_EQ(descriptor->predicates()->size(), 1u);
    const auto& filter = descriptor->predicates()->front();
    EXPECT_EQ(filter->property(), KZMediaItemPropertySharedToIDs);
    EXPECT_EQ(filter->comparisonType(), 5);
    EXPECT_EQ(filter->value(), Value(ValueArray{Value("p-bo"), Value("p-ann")})) << "in the order picked";
    // The share state can still be read from the predicate with the ids, so the picks narrow state
    // 2 and do not lose it.
    EXPECT_EQ(KZSharedUIUtils::shareStateForSharedFilterPredicate(filter), 2);
    EXPECT_TRUE(recipients->doesFilterMatchForIndexPath(person(0)));

    // The friends filter ends with no predicates when its last name goes; this one falls back to
    // the predicate of its share state.
    untap(*recipients, person(1));
    untap(*recipients, person(0));
    ASSERT_TRUE(descriptor->predicates());
    EXPECT_EQ(descriptor->predicates()->size(), 1u);
    EXPECT_EQ(KZSharedUIUtils::shareStateForSharedFilterPredicate(descriptor->predicates()->front()), 2) << "the me predicates";
    EXPECT_FALSE(recipients->doesFilterMatchForIndexPath(person(0)));
}

// Covers media without recipients in two ways: for an item the list of participants is empty, and
// for a collection the loaded table has no rows. The details view has to be loaded before its
// table can be asked.
TEST_F(FriendsFilterTest, ShareDetailsListTheRecipients) {
    auto lonely = world.item(world.cloud, "Lonely");
    EXPECT_TRUE(KZMediaShareDetailsViewController::mediaShareDetailsViewControllerWithMediaEntity(lonely)->shareParticipants().empty());
    auto trips = world.collection(world.cloud, "Trips", {lonely});
    auto details = KZMediaShareDetailsViewController::mediaShareDetailsViewControllerWithMediaEntity(trips);
    details->view();
    EXPECT_EQ(details->tableView->numberOfRowsInSection(0), 0);
}

}  // namespace
