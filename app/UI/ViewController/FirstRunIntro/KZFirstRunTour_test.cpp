#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAnimatedTitleViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTourViewController.h"
#include "app/UI/ViewController/FirstRunIntro/first_run_test_world.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_screen.h"

// The picture tour's paging and pictures, and the animated title screens' timing.
namespace {

using namespace first_run_test;
using Names = std::vector<std::string>;

class TourTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    TourTest() { registerPlainMainStoryboards(); }
    ~TourTest() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(UIScreenPhoneHeightKey);
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }
    // The sequence started, with the tour presented over the welcome screen.
    std::shared_ptr<KZFirstRunTourViewController> openTour() {
        auto welcome = first.start();
        auto tour = std::dynamic_pointer_cast<KZFirstRunTourViewController>(KZFirstRunPresent(welcome, KZTourViewControllerIdentifier));
        first.settle();
        return tour;
    }
    struct Alphas {
        double prev, next, finish;
        bool operator==(const Alphas&) const = default;
    };
    static Alphas alphas(const std::shared_ptr<KZFirstRunTourViewController>& tour) {
        return {tour->prevBtn()->alpha(), tour->nextBtn()->alpha(), tour->finishBtn()->alpha()};
    }
    bool mainStoryboardLoaded() const { return KZUIFlowManager::sharedInstance()->state() == KZUIFlowManager::StateMain; }

    FirstRunWorld first{"TourTest", GetParam()};
};

TEST_P(TourTest, TheButtonsFollowThePageAndNextOrATapMovesOn) {
    auto tour = openTour();
    ASSERT_TRUE(tour);
    ASSERT_EQ(tour->tourImageViews().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tour->tourImageViews()[i]->tag(), static_cast<long>(i + 1)) << "ordered by tag";
    EXPECT_EQ(tour->scrollView()->contentSize().width, 4 * tour->scrollViewPageSize().width);
    EXPECT_EQ(alphas(tour), (Alphas{0, 1, 0})) << "first page";
    first.snapshot("tour-page-1");

    ASSERT_TRUE(first.press("FR_TOUR_NEXT_BUTTON_TITLE"));
    EXPECT_EQ(tour->pageControl()->currentPage(), 1);
    EXPECT_EQ(tour->scrollView()->contentOffset().x, tour->scrollViewPageSize().width);
    EXPECT_EQ(alphas(tour), (Alphas{1, 1, 0})) << "a middle page";

    const CGRect page = tour->scrollView()->frame();
    UIApplication::sharedApplication()->tapAtPoint(CGPoint{CGRectGetMidX(page), CGRectGetMidY(page) - 60});
    first.settle();
    EXPECT_EQ(tour->pageControl()->currentPage(), 2) << "a tap acts as next";
    tour->nextBtnPressed();
    first.settle();
    EXPECT_EQ(alphas(tour), (Alphas{1, 0, 1})) << "last page";
    tour->nextBtnPressed();
    EXPECT_EQ(tour->pageControl()->currentPage(), 3) << "next does nothing on the last page";
    ASSERT_TRUE(first.press("FR_TOUR_PREVIOUS_BUTTON_TITLE"));
    EXPECT_EQ(tour->pageControl()->currentPage(), 2);
    tour->pageControl()->setCurrentPage(3);
    tour->pageTurn();
    first.settle();
    EXPECT_EQ(tour->scrollView()->contentOffset().x, 3 * tour->scrollViewPageSize().width);

    EXPECT_FALSE(mainStoryboardLoaded());
    UIApplication::sharedApplication()->tapAtPoint(CGPoint{CGRectGetMidX(page), CGRectGetMidY(page) - 60});
    first.settle();
    EXPECT_TRUE(mainStoryboardLoaded()) << "a tap on the last page ends the sequence";
    EXPECT_FALSE(std::dynamic_pointer_cast<KZSplashScreenViewController>(first.world.window->rootViewController()));
}

TEST_P(TourTest, ASwipeComesToRestOnAPageAndAHalfWayStopCountsItsWholePart) {
    auto tour = openTour();
    ASSERT_TRUE(tour);
    const double width = tour->scrollView()->frame().size.width;
    tour->scrollView()->setContentOffset(CGPoint{1.5 * width, 0});
    tour->scrollViewDidEndDecelerating(*tour->scrollView());
    EXPECT_EQ(tour->pageControl()->currentPage(), 1);

    tour->scrollView()->setContentOffset(CGPointZero);
    const CGRect frame = tour->scrollView()->frame();
    auto application = UIApplication::sharedApplication();
    application->beginTouchAtPoint(CGPoint{CGRectGetMaxX(frame) - 20, CGRectGetMidY(frame)});
    for (int step = 1; step <= 6; ++step) application->moveTouchToPoint(CGPoint{CGRectGetMaxX(frame) - 20 - step * width * 0.1, CGRectGetMidY(frame)});
    application->endTouch();
    first.settle();
    EXPECT_EQ(tour->scrollView()->contentOffset().x, width) << "a drag past half a page rests on the next";
    EXPECT_EQ(tour->pageControl()->currentPage(), 1);
}

TEST_P(TourTest, PicturesFollowTheScreenAndTheOrientation) {
    auto tour = openTour();
    ASSERT_TRUE(tour);
    for (const auto& view : tour->tourImageViews()) EXPECT_TRUE(view->image()) << "every picture is in the bundle";
    if (first.tablet()) {
        EXPECT_EQ(tour->tourImageNamesForOrientation(UIInterfaceOrientationPortrait),
                  (Names{"tour-1-portrait.jpg", "tour-2-portrait.jpg", "tour-3-portrait.jpg", "tour-4-portrait.jpg"}));
        tour->nextBtnPressed();
        first.settle();
        auto before = tour->tourImageViews()[0]->image();
        UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft);
        first.settle();
        EXPECT_EQ(tour->currentOrientation(), UIInterfaceOrientationLandscapeLeft);
        ASSERT_TRUE(tour->tourImageViews()[0]->image());
        EXPECT_NE(tour->tourImageViews()[0]->image(), before) << "reloaded for the new orientation";
        EXPECT_EQ(tour->tourImageViews()[0]->image()->size(), (CGSize{1024, 768}));
        EXPECT_EQ(tour->tourImageNamesForOrientation(UIInterfaceOrientationLandscapeRight)[1], "tour-2-landscape.jpg");
        EXPECT_EQ(tour->scrollView()->contentOffset().x, tour->scrollViewPageSize().width) << "still on the second page";
        first.snapshot("tour-landscape");
        UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
    } else {
        EXPECT_EQ(tour->tourImageNamesForOrientation(UIInterfaceOrientationPortrait)[0], "tour-1-568h.jpg");
        NSUserDefaults::standardUserDefaults()->setInteger(480, UIScreenPhoneHeightKey);
        EXPECT_EQ(tour->tourImageNamesForOrientation(UIInterfaceOrientationLandscapeLeft)[0], "tour-1.jpg")
            << "a 3.5-inch phone has no suffix in any orientation";
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(UIScreenPhoneHeightKey);
        auto before = tour->tourImageViews()[0]->image();
        tour->willAnimateRotationToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
        EXPECT_EQ(tour->tourImageViews()[0]->image(), before) << "on the phone a rotation reloads nothing";
    }
}

// A tour whose pictures are not in the bundle.
class TourWithoutPictures : public KZFirstRunTourViewController {
public:
    std::string tourImageNameSufixForOrientation(int) const override { return "not-in-the-bundle"; }
};

TEST_P(TourTest, AMissingPictureLeavesItsPageEmpty) {
    NSUserDefaults::standardUserDefaults()->setInteger(480, UIScreenPhoneHeightKey);
    auto tour = std::make_shared<TourWithoutPictures>();
    first.world.window->setRootViewController(tour);
    first.settle();
    ASSERT_EQ(tour->tourImageViews().size(), 4u);
    for (const auto& view : tour->tourImageViews()) EXPECT_FALSE(view->image());
}

class TitleTest : public TourTest {
protected:
    std::shared_ptr<KZFirstRunAnimatedTitleViewController> openTitle(const std::string& identifier) {
        auto welcome = first.start();
        auto title = std::dynamic_pointer_cast<KZFirstRunAnimatedTitleViewController>(KZFirstRunPresent(welcome, identifier));
        ActionTestWorld::pump();
        return title;
    }
};

// Never before its time; a busy machine's slow steps may make it look late, by up to a quarter and half a
// second (4.8 s for a 4 s step was seen with the test run sharing two cores), but not by a whole step.
void expectAbout(double elapsed, double expected) {
    EXPECT_GE(elapsed, expected - 0.02);
    EXPECT_LT(elapsed, expected * 1.25 + 0.5);
}

TEST_P(TitleTest, ThePreTourTitleLeadsToTheTourFourSecondsAfterItAppeared) {
    auto title = openTitle(KZPreTourViewControllerIdentifier);
    ASSERT_TRUE(title);
    const auto appeared = NSRunLoop::now();
    FirstRunWorld::pass(0.6);
    EXPECT_EQ(title->messageLbl()->alpha(), 1);
    EXPECT_EQ(title->messageLbl()->frame().origin.y, title->view()->bounds().size.height) << "the drift ends at the bottom";
    {
        // The platform ends an animation block on the next turn, so the label already rests at the end
        // of its drift; for the picture it is put back where the drift starts, as the user sees it then.
        const CGRect drifted = title->messageLbl()->frame();
        CGRect start = drifted;
        start.origin.y = title->view()->bounds().size.height * 0.3;
        title->messageLbl()->setFrame(start);
        first.snapshot("pre-tour-title");
        title->messageLbl()->setFrame(drifted);
    }
    FirstRunWorld::pass(2.0);
    EXPECT_EQ(title->messageLbl()->alpha(), 0) << "fading out";
    ASSERT_GE(FirstRunWorld::passUntil([&] { return first.topAs<KZFirstRunTourViewController>() != nullptr; }, 3), 0);
    expectAbout(std::chrono::duration<double>(NSRunLoop::now() - appeared).count(), 4.0);
}

TEST_P(TitleTest, ATouchDuringTheFadeOutLeadsOnHalfASecondLaterOnce) {
    auto title = openTitle(KZPreTourViewControllerIdentifier);
    ASSERT_TRUE(title);
    FirstRunWorld::pass(3.0);
    ASSERT_TRUE(title->tourFadeInTimer());
    title->touchesBegan({}, nullptr);
    EXPECT_FALSE(title->tourFadeInTimer()->isValid()) << "the scheduled step will not run";
    expectAbout(FirstRunWorld::passUntil([&] { return first.topAs<KZFirstRunTourViewController>() != nullptr; }, 2), 0.5);
    auto tour = first.topAs<KZFirstRunTourViewController>();
    EXPECT_TRUE(tour);
    FirstRunWorld::pass(3.0);
    EXPECT_EQ(first.topAs<KZFirstRunTourViewController>(), tour) << "nothing more was presented";
    EXPECT_EQ(first.pileDepth(), 3u);
}

TEST_P(TitleTest, ThePostTourTitleEndsTheSequenceAfterSevenSeconds) {
    auto title = openTitle(KZPostTourViewControllerIdentifier);
    ASSERT_TRUE(title);
    // Seven seconds after it appeared; the flow manager's fade to the library ends on the next turn here.
    expectAbout(FirstRunWorld::passUntil([&] { return mainStoryboardLoaded(); }, 10), 7.0);
}

INSTANTIATE_TEST_SUITE_P(Idioms, TourTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return idiomName(info.param); });
INSTANTIATE_TEST_SUITE_P(Idioms, TitleTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return idiomName(info.param); });

}  // namespace
