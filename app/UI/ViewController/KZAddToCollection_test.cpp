/*
 * Drives the add-to-collection screens as a user would, once on the phone and once on the tablet.
 * A test builds a controller from some entities and an option, shows it and takes the presented
 * screen from the world's root view controller. It types, taps and presses there, pumps the main
 * queue and compares the cloud calls recorded in the world with the expected ones. The fake
 * library answers in a later turn of that queue, so a test waits for the list's groups before it
 * checks them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZAddToCollectionController.h"
#include "app/UI/ViewController/KZAddToExistingCollectionViewController.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZTextInputViewController.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/ui_snapshot.h"

// Adding to a collection: the new-collection form, the list of existing collections with its row for a
// new one, the direct add to a parent collection and the media picker tab.
namespace {

using namespace action_test;

// A library whose group queries answer with the collections the test lists, later on the main queue.
class ListedCollectionsLibrary : public KZMediaLibrary {
public:
    // Replaces the shared library, which the list looks up when its view loads, so this has to run
    // before a test shows a list. The returned pointer lets the test fill in the collections
    // afterwards.
    static std::shared_ptr<ListedCollectionsLibrary> install() {
        auto library = std::shared_ptr<ListedCollectionsLibrary>(new ListedCollectionsLibrary());
        setSharedMediaLibrary(library);
        return library;
    }
    // The query itself is ignored: whatever it asks for, the answer is the test's collections.
    // They are copied at the time of the call, so a later change to the vector doesn't reach an
    // answer already under way.
    void executeQuery(const std::shared_ptr<KZMediaQuery>&, QueryCompletion completion) override {
        ++queries;
        std::vector<KZMediaEntityPtr> results(collections.begin(), collections.end());
        DispatchQueue::main()->async([completion, results] { completion(results, nullptr); });
    }
    std::vector<KZMediaItemGroupPtr> collections;
    int queries = 0;
};

// The home screen, recording its tab switches and keeping the media picker's block.
class RecordingHome : public KZHomeViewController {
public:
    // A plain view stands in for the home screen's layout, and viewDidLoad goes straight to
    // UIViewController, so none of the setup in the base's own viewDidLoad runs.
    void loadView() override { setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds())); }
    void viewDidLoad() override { UIViewController::viewDidLoad(); }
    // Records the tab without switching to it. Options that carry no block leave the previous one
    // in place, so a test can run the same picker block again after the return to the collections
    // tab.
    void toggleContentViewController(const std::string& tabId, const std::optional<ValueDictionary>& options) override {
        tabs.push_back(tabId);
        if (options) {
            auto found = options->find(kMediaPickerViewControllerOptionKey_CompletionBlock);
            if (found != options->end()) picker = found->second.asObjectOf<KZMediaPickerCompletionBlock>();
        }
    }
    std::vector<std::string> tabs;
    std::shared_ptr<KZMediaPickerCompletionBlock> picker;
};

class AddToCollectionTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The idiom is set before a test builds any screen, because the list's layout reads it at the
    // moment the view is built.
    AddToCollectionTest() {
        world.setIdiom(GetParam());
        library = ListedCollectionsLibrary::install();
        world.window->layoutIfNeeded();
    }
    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    std::string idiom() const { return pad() ? "tablet" : "phone"; }
    // The tracking information is deliberately not empty: a recorded call ends in "tracked" when
    // the controller's information went along, which is how the tests tell the list's path from
    // the form's.
    std::shared_ptr<KZAddToCollectionController> controller(std::vector<KZMediaEntityPtr> entities, const std::string& option) {
        auto made = std::make_shared<KZAddToCollectionController>(std::move(entities), world.root);
        made->setAddToCollectionOption(option);
        made->setTrackingInfo({{KZDeviceTrackingTriggerKey, Value(std::int64_t{3})}});
        return made;
    }
    template <class Screen>
    std::shared_ptr<Screen> shown() const {
        // Null both when nothing is presented and when the presented screen is of another class,
        // so one ASSERT_TRUE covers both.
        return std::dynamic_pointer_cast<Screen>(world.root->presentedViewController());
    }
    // Keeps the calls that begin with one of the two names, in their recorded order. Tests compare
    // the whole vector, so an add that ran twice fails as surely as one that didn't run. Calls
    // pile up until a test clears them.
    std::vector<std::string> cloudCalls() const {
        std::vector<std::string> found;
        for (const auto& call : world.calls)
            if (call.rfind("cloud.createCollection", 0) == 0 || call.rfind("cloud.addEntities", 0) == 0) found.push_back(call);
        return found;
    }
    // Taps the row of the list's table.
    static void tapRow(const std::shared_ptr<KZAddToExistingCollectionViewController>& list, const NSIndexPath& path) {
        // The layout has to be current before the row's rectangle is asked for. The tap goes to
        // the middle of that rectangle in window coordinates and passes through the application,
        // so the row is chosen through the table and its delegate and not by a direct call.
        auto table = list->collectionsTableView();
        table->layoutIfNeeded();
        const CGRect row = table->convertRectToView(table->rectForRowAtIndexPath(path), nullptr);
        UIApplication::sharedApplication()->tapAtPoint({CGRectGetMidX(row), CGRectGetMidY(row)});
        ActionTestWorld::pump();
    }

    // Members are built in this order, and the storage room takes the world, so the world has to
    // stay first.
    ActionTestWorld world{"AddToCollectionTest"};
    FlowStorageRoom room{world};
    std::shared_ptr<ListedCollectionsLibrary> library;
};

TEST_P(AddToCollectionTest, TheListSkipsTheSelectedCollectionsAndAllInsideThem) {
    auto trips = world.collection(world.cloud, "Trips", {});
    auto summer = world.collection(world.cloud, "Summer", {});
    auto beach = world.collection(world.cloud, "Beach", {});
    auto pets = world.collection(world.cloud, "Pets", {});
    // Beach lies two levels below Trips, and Trips is the one collection selected. Skipping Beach
    // therefore shows that the list walks down the whole tree and not just to the direct children.
    trips->childGroups().push_back(summer);
    summer->childGroups().push_back(beach);
    // The library answers with a flat list of all four, so the list itself has to drop three of
    // them: Trips, Summer and Beach go, Pets stays.
    library->collections = {pets, trips, summer, beach};
    auto lake = world.item(world.cloud, "Lake");
    auto adding = controller({trips, lake}, KZAddToCollectionOptionAddToExistingCollection);
    adding->showFromRect(CGRectZero, nullptr, true, nullptr);
    ActionTestWorld::pump();
    auto list = shown<KZAddToExistingCollectionViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(list->groupIDsToSkip(), (std::set<std::string>{"collection.Trips", "collection.Summer", "collection.Beach"}));
    // The groups are empty until the library's answer arrives, so the size alone tells that the
    // answer has been filtered and stored.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return library->queries > 0 && list->groups().size() == 1; }));
    EXPECT_EQ(list->groups().front(), pets);
    EXPECT_FALSE(list->selectedIndexPath()) << "collections to choose from: nothing chosen";
    EXPECT_FALSE(list->addButton()->isEnabled());
    // The phone's label stays empty, since viewDidLoad sets its text on the tablet alone.
    EXPECT_EQ(list->selectedCountLabel()->text(), pad() ? KZLocalizedFormat("SH_VIDEOS_SELECTED", {Value(std::int64_t{2})}) : "");

    // Choosing Pets enables Add; Add puts both into it with the controller's tracking information.
    tapRow(list, NSIndexPath{1, 0});
    EXPECT_TRUE(list->addButton()->isEnabled());
    // Section 0 holds the new-collection row, so the first collection is row 0 of section 1.
    auto petsCell = list->collectionsTableView()->cellForRowAtIndexPath(NSIndexPath{1, 0});
    ASSERT_TRUE(petsCell);
    EXPECT_EQ(petsCell->textLabel()->text(), "Pets");
    auto check = std::dynamic_pointer_cast<UIImageView>(petsCell->accessoryView());
    ASSERT_TRUE(check && check->image()) << "the row shows the bundle's check picture";
    // Comparing pixels makes the check independent of whether imageNamed hands out the same object
    // twice.
    EXPECT_EQ(check->image()->rgbaPixels(), UIImage::imageNamed("icon-check.png")->rgbaPixels());
    UISnapshotScreen(pad() ? 1 : 2, idiom() + ".list");
    list->addButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ActionTestWorld::pump();
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"cloud.addEntities Trips,Lake to Pets tracked"}));
    EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
}

TEST_P(AddToCollectionTest, AnEmptyLibraryOpensOnTheNewRowAndTwoItemsGoIntoANewCollection) {
    auto lake = world.item(world.cloud, "Lake");
    auto hill = world.item(world.cloud, "Hill");
    auto adding = controller({lake, hill}, KZAddToCollectionOptionAddToExistingCollection);
    adding->showFromRect(CGRectZero, nullptr, true, nullptr);
    auto list = shown<KZAddToExistingCollectionViewController>();
    ASSERT_TRUE(list);
    // The new row is chosen when the library has answered with no collections, not when the list
    // appears, hence the wait.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return list->selectedIndexPath().has_value(); }));
    EXPECT_EQ(*list->selectedIndexPath(), KZAddToExistingCollectionViewController::createNewCollectionRowIndexPath());
    auto field = list->createNewCollectionCell()->collectonNameTxt();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(list->addButton()->isEnabled());
    // Typing enables Add; deleting the last character disables it again.
    field->insertText("H");
    EXPECT_TRUE(list->addButton()->isEnabled());
    field->deleteBackward();
    EXPECT_FALSE(list->addButton()->isEnabled());
    // "Hikes" less its last character is "Hike", which is still a name, so Add has to stay
    // enabled. The "s" typed next restores the name that the cloud call is checked for.
    field->insertText("Hikes");
    field->deleteBackward();
    EXPECT_TRUE(list->addButton()->isEnabled()) << "text remains";
    field->insertText("s");
    UISnapshotScreen(pad() ? 1 : 2, idiom() + ".new-row");
    list->addButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ActionTestWorld::pump();
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"cloud.createCollection Hikes with Lake,Hill in root tracked"}))
        << "typed in the list: the controller's tracking information";
}

TEST_P(AddToCollectionTest, TwoItemsGoIntoANewCollectionThroughTheCollectionFlowAndTheList) {
    // A phone video to be uploaded and a cloud video; the library has a collection, so the list opens
    // with nothing chosen and the user picks the new-collection row.
    library->collections = {world.collection(world.cloud, "Pets", {})};
    // Kite has a local file and a size, while Lake is already in the cloud, so the selection mixes
    // the two origins in one add.
    auto kite = world.item(world.phone, "Kite", {{KZMediaItemPropertyLocalFileLocation, 1},
                                                 {KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(5 * kFlowRoomMiB))}});
    auto lake = world.item(world.cloud, "Lake");
    std::vector<std::optional<std::string>> steps;
    KZMediaActionUtils::performCollectionAction(
        KZMediaEntityActionSet::actionSetWithEntities({kite, lake}), CGRectZero, nullptr, world.root, {},
        {{KZDeviceTrackingTriggerKey, Value(std::int64_t{2})}},
        [&steps](const NSErrorPtr&, bool done, const std::optional<ValueDictionary>& options) {
            // Stores the step's name when the flow asks whether it may go on, and an empty
            // optional for a call that reports done or has no options. Answering true lets the
            // flow continue to the list.
            std::optional<std::string> step;
            if (!done && options) step = options->at(KZAddToCollectionOptionKey).stringValue();
            steps.push_back(step);
            return true;
        });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return shown<KZAddToExistingCollectionViewController>() != nullptr; }));
    // One entry means that the flow asked exactly once before it showed the list.
    EXPECT_EQ(steps, (std::vector<std::optional<std::string>>{std::string(KZAddToCollectionOptionAddToExistingCollection)}));
    auto list = shown<KZAddToExistingCollectionViewController>();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return list->groups().size() == 1; }));
    EXPECT_FALSE(list->selectedIndexPath());

    tapRow(list, KZAddToExistingCollectionViewController::createNewCollectionRowIndexPath());
    auto field = list->createNewCollectionCell()->collectonNameTxt();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(list->addButton()->isEnabled()) << "no name yet";
    field->insertText("Hikes");
    EXPECT_TRUE(list->addButton()->isEnabled());
    auto newRow = list->collectionsTableView()->cellForRowAtIndexPath(KZAddToExistingCollectionViewController::createNewCollectionRowIndexPath());
    ASSERT_TRUE(newRow);
    // Choosing a row sets the check picture as its accessory view, or the check-mark type when
    // there is no picture, so either one passes.
    EXPECT_TRUE(newRow->accessoryType() == UITableViewCellAccessoryCheckmark || newRow->accessoryView()) << "the row is checked";
    UISnapshotScreen(pad() ? 1 : 2, idiom() + ".flow-new-collection");
    list->addButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ActionTestWorld::pump();
    // Both videos arrive in a single call and in the order of the action set, although one of them
    // came from the phone. No parent was given, so the collection is made in the root.
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"cloud.createCollection Hikes with Kite,Lake in root tracked"}));
    EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
}

TEST_P(AddToCollectionTest, TheNewCollectionFormCreatesWithoutTrackingAndCancelChangesNothing) {
    struct Case {
        const char* name;
        std::vector<KZMediaEntityPtr> entities;
        std::string status;
    };
    auto lake = world.item(world.cloud, "Lake");
    auto hill = world.item(world.cloud, "Hill");
    // The status line has three forms: plural for two entities, singular for one, and empty when
    // the collection is created with nothing in it.
    const std::vector<Case> cases = {
        {"two items", {lake, hill}, KZLocalizedFormat("SH_VIDEOS_SELECTED", {Value(std::int64_t{2})})},
        {"one item", {lake}, KZLocalizedFormat("SH_VIDEO_SELECTED", {Value(std::int64_t{1})})},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is compared with its own create call, so the calls of the case before it have
        // to go.
        world.calls.clear();
        auto adding = controller(c.entities, KZAddToCollectionOptionAddToNewCollection);
        adding->showFromRect(CGRectZero, nullptr, true, nullptr);
        auto form = shown<KZTextInputViewController>();
        ASSERT_TRUE(form);
        // Asking for the view loads it, and the labels, field and buttons read below come with it.
        form->view();
        EXPECT_EQ(form->titleLabel()->text(), text("ATCC_CREATENEW_TITLE"));
        EXPECT_EQ(form->statusLabel()->text(), c.status);
        EXPECT_EQ(form->doneButton()->titleForState(UIControlStateNormal), text("SH_CREATE"));
        EXPECT_EQ(form->textField()->placeholder(), text("SH_CREATE_NEW_COLLECTION"));
        EXPECT_TRUE(form->textField()->isFirstResponder());
        const CGRect heading = form->titleLabel()->frame();
        // The layout depends on the status: without one the heading reaches the right edge of the
        // status label, otherwise it has to end to the left of where that label starts.
        if (c.status.empty()) {
            EXPECT_EQ(CGRectGetMaxX(heading), CGRectGetMaxX(form->statusLabel()->frame())) << "the heading takes the width";
        } else {
            EXPECT_LT(CGRectGetMaxX(heading), form->statusLabel()->frame().origin.x);
        }
        EXPECT_FALSE(form->doneButton()->isEnabled());
        form->textField()->insertText("A");
        EXPECT_TRUE(form->doneButton()->isEnabled());
        form->textField()->deleteBackward();
        EXPECT_FALSE(form->doneButton()->isEnabled());
        // The "A" typed before was deleted, so the field is empty and the name becomes "Walks",
        // not "AWalks".
        form->textField()->insertText("Walks");
        if (c.entities.size() == 2) UISnapshotScreen(pad() ? 1 : 2, idiom() + ".form");
        form->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        ActionTestWorld::pump();
        // Joins the titles as the recorded call does. Two items give "Lake,Hill"; with no items
        // the string stays empty and the expected call has two spaces between "with" and "in
        // root".
        std::string titles;
        for (const auto& entity : c.entities) titles += (titles.empty() ? "" : ",") + worldTitle(entity);
        EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"cloud.createCollection Walks with " + titles + " in root"}))
            << "the form passes no tracking information";
        // The next case presents its form from the same root view controller, so this one has to
        // be gone first.
        EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
    }
    world.calls.clear();
    auto adding = controller({lake}, KZAddToCollectionOptionAddToNewCollection);
    adding->showFromRect(CGRectZero, nullptr, true, nullptr);
    // No name was typed: cancel has to close the form by itself and leave no cloud call behind.
    shown<KZTextInputViewController>()->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
    EXPECT_TRUE(cloudCalls().empty());
}

// Turned sideways, the phone's new-collection form and collection list start below the status bar's
// height, not below its length along the screen's side.
TEST_P(AddToCollectionTest, TurnedSidewaysTheFormsStartBelowTheStatusBar) {
    auto application = UIApplication::sharedApplication();
    // The status bar is turned before either view is built, because the list's layout reads the
    // bar's height once, while it creates its subviews.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    auto lake = world.item(world.cloud, "Lake");
    auto adding = controller({lake}, KZAddToCollectionOptionAddToNewCollection);
    adding->showFromRect(CGRectZero, nullptr, true, nullptr);
    auto form = shown<KZTextInputViewController>();
    // The list is built directly and never presented, so it needs no completion. Loading its view
    // is enough to lay it out.
    auto list = std::make_shared<KZAddToExistingCollectionViewController>(std::vector<KZMediaEntityPtr>{lake}, nullptr);
    if (form) form->view();
    const UIViewPtr listView = list->view();
    UISnapshotScreen(pad() ? 1 : 2, idiom() + ".form-turned");
    // Upright again before the first ASSERT that could end the test early. The application object
    // is shared, and a turned status bar would otherwise carry over into the tests after this one.
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    ASSERT_TRUE(form);
    // With the phone's bar of 20 the form's title starts at 40 and the list's cancel button at 30.
    // On the tablet both are form sheets without a bar above them, which gives 20 and 10.
    const double top = pad() ? 0 : 20;
    EXPECT_EQ(form->titleLabel()->frame().origin.y, top + 20);
    ASSERT_FALSE(listView->subviews().empty());
    // The layout adds the cancel button before its other subviews, so it is the front of the
    // vector.
    EXPECT_EQ(listView->subviews().front()->frame().origin.y, top + 10) << "the list's cancel button";
    form->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.root->presentedViewController(); }));
}

TEST_P(AddToCollectionTest, AParentAddsAtOnceTheSheetOffersBothAndThePickerReturnsToCollections) {
    auto trips = world.collection(world.cloud, "Trips", {});
    auto lake = world.item(world.cloud, "Lake");
    auto direct = controller({lake}, KZAddToCollectionOptionAddToExistingCollection);
    direct->setParentCollection(trips);
    direct->showFromRect(CGRectZero, nullptr, true, nullptr);
    ActionTestWorld::pump();
    // With a parent collection set there is nothing to choose, so no list appears and the add runs
    // at once.
    EXPECT_FALSE(world.root->presentedViewController());
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"cloud.addEntities Lake to Trips tracked"}));

    // No option: the sheet; its cancel reports done.
    std::vector<bool> done;
    auto sheetController = controller({lake}, "");
    // The helper takes a plain string, so the option is removed here. The sheet belongs to the
    // case without any option, which is not the same as an empty one.
    sheetController->setAddToCollectionOption(std::nullopt);
    sheetController->showFromRect(CGRectMake(10, 10, 40, 40), world.root->view(), false,
                                  [&done](const NSErrorPtr&, bool finished, const std::optional<ValueDictionary>&) {
                                      done.push_back(finished);
                                      return true;
                                  });
    auto sheet = newestSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(buttonTitles(sheet), (std::vector<std::string>{text("ATCC_CREATENEW"), text("ATCC_ADDTOEXISTING"), text("SH_CANCEL")}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    UISnapshotScreen(pad() ? 1 : 2, idiom() + ".sheet");
    ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(text("SH_CANCEL")));
    ActionTestWorld::pump();
    // A single true means that cancel ran no step: a step asks with done false, and that would
    // have been recorded too.
    EXPECT_EQ(done, (std::vector<bool>{true}));

    // The media picker: nothing picked only returns to the collections tab.
    auto home = std::make_shared<RecordingHome>();
    // The controller is given the world's root and not this home screen. Home sits as the root of
    // a visible window of its own, and the tab switch has to reach it there.
    auto homeWindow = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    homeWindow->setRootViewController(home);
    homeWindow->setHidden(false);
    // The controller starts without entities here, because they come from the picker through its
    // block.
    auto picking = controller({}, KZAddToCollectionOptionAddWithMediaPicker);
    picking->setParentCollection(trips);
    picking->showFromRect(CGRectZero, nullptr, true, nullptr);
    EXPECT_EQ(home->tabs, (std::vector<std::string>{kContentViewControllerId_MediaPicker}));
    ASSERT_TRUE(home->picker);
    // The direct add above recorded the very call that is expected at the end of this test. Left
    // in place, it would fail the check for an empty pick and satisfy the last wait before
    // anything was added.
    world.calls.clear();
    home->picker->block(KZMediaEntityActionSet::actionSetWithEntities({}));
    EXPECT_EQ(home->tabs, (std::vector<std::string>{kContentViewControllerId_MediaPicker, kContentViewControllerId_Collections}));
    ActionTestWorld::pump();
    EXPECT_TRUE(cloudCalls().empty());
    // Something picked: added to the parent through the collection flow.
    home->picker->block(KZMediaEntityActionSet::actionSetWithEntities({lake}));
    // The picked item passes through the collection flow before it reaches the cloud, so the test
    // waits for the call instead of pumping once.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !cloudCalls().empty(); }));
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"cloud.addEntities Lake to Trips tracked"}));
    homeWindow->setHidden(true);
}

// The generator's names end up in the test names, where GoogleTest accepts only letters, digits
// and underscores and needs each one to be unique.
INSTANTIATE_TEST_SUITE_P(Idioms, AddToCollectionTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
