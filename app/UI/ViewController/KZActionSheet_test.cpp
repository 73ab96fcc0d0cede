/*
 * Tests the action sheet and alert wrappers through the system controls they create: a test shows
 * a wrapper, presses a button on the system control and compares what the delegate heard. One
 * recorder serves as delegate for both kinds and keeps the reported titles in order, so a missing,
 * doubled or swapped report shows up in its list. Sheets finish an animated close in the main run
 * loop, which is why the tests drain it after a tap and before they look at the result or show
 * again.
 */
#include "app/UI/ViewController/KZActionSheet.h"

#include <gtest/gtest.h>

#include "app/UI/ViewController/KZActionSheetUIUtils.h"
#include "app/UI/ViewController/KZAlertView.h"
#include "app/UI/ViewController/KZUserPresentable.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Records the items the wrappers report, as their titles ("nil" for none).
class WrapperChoiceRecorder : public KZActionSheetDelegate, public KZAlertViewDelegate {
public:
    void actionSheetDidSelectItem(KZActionSheet&, const Value& item) override { record(item); }
    void alertViewDidSelectItem(KZAlertView&, const Value& item) override { record(item); }
    std::vector<std::string> chosen;

private:
    // An empty item has no title to look up, so it is written as "nil" and stays distinct from a
    // real button.
    void record(const Value& item) { chosen.push_back(item ? KZUserPresentableTitleFromObject(item) : "nil"); }
};

// An object that supplies its own title, to show that items need not be strings or dictionaries.
class PresentableDevice : public NSObject, public KZUserPresentable {
public:
    std::string title() const override { return "Living Room"; }
};

class SheetAndAlertWrapperTest : public ::testing::Test {
protected:
    SheetAndAlertWrapperTest() {
        view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
        view->setBackgroundColor(UIColor::whiteColor());
        window = UITestEnvironment::showInWindow(view);
    }
    ~SheetAndAlertWrapperTest() override {
        // The lists of visible controls outlast a single test, so a control left open would be
        // counted by the next one. Closing with -1 presses no button; the recorder is still alive
        // here because members are destroyed after this body.
        for (const auto& sheet : UIActionSheet::visibleActionSheets()) sheet->dismissWithClickedButtonIndex(-1, false);
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
    }
    // Leaving out the cancel item passes an empty value, which gives a sheet without a cancel
    // button.
    KZActionSheetPtr sheetWith(std::vector<Value> objects, Value cancel = Value()) {
        auto sheet = std::make_shared<KZActionSheet>();
        sheet->setDelegate(recorder);
        sheet->setTitle("Choose");
        sheet->setObjects(std::move(objects));
        sheet->setCancelObject(std::move(cancel));
        return sheet;
    }
    static std::vector<std::string> titles(const UIActionSheet& sheet) {
        std::vector<std::string> result;
        for (long i = 0; i < sheet.numberOfButtons(); ++i) result.push_back(sheet.buttonTitleAtIndex(i));
        return result;
    }

    UITestEnvironment environment{"sheet-alert-wrappers"};
    std::shared_ptr<WrapperChoiceRecorder> recorder = std::make_shared<WrapperChoiceRecorder>();
    UIViewPtr view;
    UIWindowPtr window;
};

TEST_F(SheetAndAlertWrapperTest, SheetButtonsFollowTheItemsWithTheCancelItemLast) {
    auto sheet = sheetWith({Value("A"), Value(ValueDictionary{{"title", "B"}, {"action", "b"}})}, Value("C"));
    sheet->showInView(view);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(titles(*sheet->systemSheet()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(sheet->systemSheet()->cancelButtonIndex(), 2);
    sheet->systemSheet()->tapButtonAtIndex(1);
    // The wrapper accepts a new show only after its did-dismiss callback has cleared the old
    // sheet, so the run loop must be drained first.
    UITestEnvironment::drainMainRunLoop();
    sheet->showFromView(view);
    sheet->systemSheet()->tapButtonAtIndex(2);
    UITestEnvironment::drainMainRunLoop();
    // An empty rectangle is replaced by the bounds of the view.
    sheet->showFromRect(CGRectZero, view);
    sheet->systemSheet()->tapButtonAtIndex(0);
    UITestEnvironment::drainMainRunLoop();
    // The taps went to indexes 1, 2 and 0 of A, B, C, hence B, C, A.
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetAndAlertWrapperTest, ClosingWithoutAButtonAndDismissingReportOnce) {
    auto withoutCancel = sheetWith({Value("A")});
    withoutCancel->showInView(view);
    EXPECT_EQ(withoutCancel->systemSheet()->cancelButtonIndex(), -1);
    // With no cancel item the cancel index is also -1, so the lookup returns the empty cancel
    // object and the recorder notes "nil". The close is not animated, so the report is checked
    // without draining.
    withoutCancel->systemSheet()->dismissWithClickedButtonIndex(-1, false);
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{"nil"}));

    auto withCancel = sheetWith({Value("A")}, Value("Cancel"));
    // Showing the same wrapper twice also proves that the first close, animated or not, left it
    // ready for another show.
    for (bool animated : {true, false}) {
        withCancel->showInView(view);
        withCancel->dismissAnimated(animated);
        UITestEnvironment::drainMainRunLoop();
    }
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{"nil", "Cancel", "Cancel"}));

    // An item that closes the sheet without animation is reported once.
    auto quick = sheetWith({Value(ValueDictionary{{"title", "Quick"}, {"animated", false}})}, Value("Cancel"));
    quick->showInView(view);
    // The tap begins an animated close; the will-dismiss callback finds "animated" set to false
    // and dismisses again without animation, so two dismissals are under way for one tap.
    quick->systemSheet()->tapButtonAtIndex(0);
    EXPECT_FALSE(quick->isVisible()) << "closed at once";
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(recorder->chosen.back(), "Quick");
    // One "nil", two "Cancel" and one "Quick" make four; a fifth entry would mean the second
    // dismissal was reported as well.
    EXPECT_EQ(recorder->chosen.size(), 4u);
}

TEST_F(SheetAndAlertWrapperTest, ItemTitlesAndASecondShowWhileTheFirstIsUp) {
    auto device = std::make_shared<PresentableDevice>();
    auto sheet = sheetWith({Value(device), Value("plain")});
    sheet->showInView(view);
    auto first = sheet->systemSheet();
    EXPECT_EQ(titles(*first), (std::vector<std::string>{"Living Room", "plain"}));
    // New objects affect only the next sheet. The one on screen keeps the copy it was built from,
    // so the later tap on button 0 still reports "Living Room" and not "other".
    sheet->setObjects({Value("other")});
    sheet->showInView(view);
    sheet->showFromView(view);
    EXPECT_EQ(sheet->systemSheet(), first) << "a show while the sheet is up does nothing";
    EXPECT_EQ(UIActionSheet::visibleActionSheets().size(), 1u);
    first->tapButtonAtIndex(0);
    UITestEnvironment::drainMainRunLoop();
    // The earlier sheet is gone by now, so it is the null view alone that prevents a new one.
    sheet->showInView(nullptr);
    EXPECT_FALSE(sheet->systemSheet());
    sheet->showInView(view);
    EXPECT_EQ(titles(*sheet->systemSheet()), (std::vector<std::string>{"other"}));
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{"Living Room"}));
}

TEST_F(SheetAndAlertWrapperTest, TheTermsSheetByContext) {
    const struct {
        int context;
        std::string title;
    } cases[] = {{0, NSLocalizedString("TOS_MENU_TITLE_SIGN_IN")},
                 {2, NSLocalizedString("TOS_MENU_TITLE_CREATE_ACCOUNT")},
                 {1, ""}};
    // Context 1 stands for the values without a title of their own; the items and the cancel text
    // are the same for every context tested.
    for (const auto& c : cases) {
        auto sheet = KZActionSheetUIUtils::prepareTosActionSheetForDelegate(recorder, c.context);
        EXPECT_EQ(sheet->title(), c.title) << c.context;
        ASSERT_EQ(sheet->objects().size(), 2u);
        EXPECT_EQ(sheet->objects()[0][KZActionSheetKey_Action], Value(KZActionSheetAction_TosAgree));
        EXPECT_EQ(sheet->objects()[1][KZActionSheetKey_Action], Value(KZActionSheetAction_TosView));
        EXPECT_EQ(sheet->cancelObject(), Value(NSLocalizedString("SH_CANCEL")));
        EXPECT_FALSE(sheet->isVisible());
    }
    auto sheet = KZActionSheetUIUtils::prepareTosActionSheetForDelegate(recorder, 0);
    sheet->showInView(view);
    UISnapshotScreen(1, "terms-sheet");
    // Button 1 is the view item; the recorder stores its localized title, not its action value.
    sheet->systemSheet()->tapButtonAtIndex(1);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{NSLocalizedString("TOS_VIEW_ACTION")}));
}

TEST_F(SheetAndAlertWrapperTest, AlertButtonsReportTheirItems) {
    auto alert = std::make_shared<KZAlertView>();
    alert->setDelegate(recorder);
    alert->setTitle("Transfer Failed");
    alert->setMessage("\"Holiday\" could not be copied to Study PC.");
    alert->setObjects({Value(ValueDictionary{{"title", "Retry"}, {"action", "retry"}})});
    alert->setCancelObject(Value("Cancel Transfer"));
    alert->show();
    auto shown = alert->systemAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "Retry");
    EXPECT_EQ(shown->buttonTitleAtIndex(1), "Cancel Transfer");
    EXPECT_EQ(shown->cancelButtonIndex(), 1) << "the cancel item is the alert's cancel button";
    // A second show while the alert is up must not add another alert to the screen.
    alert->show();
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    UISnapshotScreen(1, "transfer-alert");
    shown->tapButtonAtIndex(1);
    // The run loop is not drained here, so the test relies on the alert wrapper being free for a
    // new show as soon as the tap returns.
    alert->show();
    alert->systemAlert()->tapButtonAtIndex(0);
    // Closing the alert as a cancel (the Escape key) reports the cancel item.
    alert->show();
    alert->systemAlert()->dismissWithClickedButtonIndex(alert->systemAlert()->cancelButtonIndex(), false);
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{"Cancel Transfer", "Retry", "Cancel Transfer"}));
}

TEST_F(SheetAndAlertWrapperTest, ReleasedWrappersLeaveTheirSystemControlsHarmless) {
    auto alert = std::make_shared<KZAlertView>();
    alert->setDelegate(recorder);
    alert->setObjects({Value("Retry")});
    alert->show();
    auto systemAlert = alert->systemAlert();
    // The system alert does not keep the wrapper alive, so this drops the last reference and the
    // alert must lose its delegate.
    alert.reset();
    EXPECT_FALSE(systemAlert->delegate());
    systemAlert->tapButtonAtIndex(0);

    auto sheet = sheetWith({Value("A")});
    sheet->showInView(view);
    auto systemSheet = sheet->systemSheet();
    sheet.reset();
    EXPECT_FALSE(systemSheet->delegate());
    // The system sheet is still held here and can be tapped, but with its delegate gone nothing
    // may reach the recorder.
    systemSheet->tapButtonAtIndex(0);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(recorder->chosen.empty());
}

}  // namespace
