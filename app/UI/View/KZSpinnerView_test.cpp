/*
 * Checks the spinner alone and then inside the modal loading veil, with the run loop and clock
 * under the test's control. Draining the main run loop lets pending fades and their completions
 * finish, so a check before a drain sees a fade in progress and one after it sees the end state.
 * The opacity animation on a view's layer shows whether a fade was started and how long it takes.
 */
#include "app/UI/View/KZSpinnerView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/UI/View/KZModalLoadingView.h"
#include "tests/support/ui_test_environment.h"

namespace {

class BusyIndicatorsTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"ui-busy-indicators"};
};

// Null when the layer has no animation under that key or one of another type.
CABasicAnimationPtr opacityAnimation(const UIView& view) {
    return std::dynamic_pointer_cast<CABasicAnimation>(view.layer()->animationForKey("opacity"));
}

TEST_F(BusyIndicatorsTest, SpinnerFromItsLayoutWithStyleTextAndTurning) {
    auto spinner = KZSpinnerView::spinnerView();
    ASSERT_TRUE(spinner && spinner->spinnerImageView() && spinner->lblCore());
    EXPECT_EQ(spinner->showAnimationDuration(), 1.0);
    EXPECT_EQ(spinner->hideAnimationDuration(), 0.5);
    EXPECT_EQ(spinner->spinnerImageView()->image()->rgbaPixels(), UIImage::imageNamed("loading_spinner")->rgbaPixels());
    spinner->setStyle(KZSpinnerViewStyleWhite);
    EXPECT_EQ(spinner->spinnerImageView()->image()->rgbaPixels(), UIImage::imageNamed("loading_spinner_white")->rgbaPixels());

    EXPECT_TRUE(spinner->lblCore()->isHidden());
    spinner->setTextLabel("46%");
    EXPECT_FALSE(spinner->lblCore()->isHidden());
    EXPECT_EQ(spinner->lblCore()->text(), "46%");
    spinner->setTextLabel("");
    EXPECT_TRUE(spinner->lblCore()->isHidden());

    spinner->startSpinAnimation();
    ASSERT_TRUE(spinner->isAnimating());
    auto spin = std::dynamic_pointer_cast<CABasicAnimation>(
        spinner->spinnerImageView()->layer()->animationForKey(KZSpinnerRotationAnimationKey));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
    // The angle passes through float, so the double nearest to 2 * pi would not compare equal
    // here.
    EXPECT_EQ(std::get<double>(spin->toValue()), static_cast<double>(6.2831855f));
    EXPECT_EQ(spin->duration(), 1.0);
    EXPECT_TRUE(spin->isCumulative());
    EXPECT_TRUE(std::isinf(spin->repeatCount()));
    EXPECT_FALSE(spin->isRemovedOnCompletion());
    spinner->stopSpinAnimation();
    EXPECT_FALSE(spinner->isAnimating());
}

TEST_F(BusyIndicatorsTest, SpinnerHiddenTwiceFadesOnceAndAShowDuringTheFadeKeepsItSpinning) {
    auto spinner = KZSpinnerView::spinnerView();
    ASSERT_TRUE(spinner);
    // A new spinner is visible, and an animated show returns at once on a visible one; the plain
    // hide makes the fade-in below possible.
    spinner->setHidden(true);
    spinner->setHidden(false, true);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(opacityAnimation(*spinner)->duration(), 1.0);
    environment.drainMainRunLoop();

    spinner->setHidden(true, true);
    EXPECT_TRUE(spinner->isHiding());
    EXPECT_TRUE(spinner->isHidden());
    const auto fade = opacityAnimation(*spinner);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 0.5);
    spinner->setHidden(true, true);
    // The very same animation object is still on the layer, so the second hide returned early and
    // did not restart the fade.
    EXPECT_EQ(opacityAnimation(*spinner), fade);
    environment.drainMainRunLoop();
    EXPECT_FALSE(spinner->isHiding());
    // Asks the base class, as the spinner's own isHidden() would also be true during a fade. This
    // proves that the completion set the real flag.
    EXPECT_TRUE(spinner->UIView::isHidden());
    EXPECT_FALSE(spinner->isAnimating());

    spinner->setHidden(false, true);
    environment.drainMainRunLoop();
    spinner->setHidden(true, true);
    // The show comes before the hide's completion has run. That completion must then neither hide
    // the spinner nor stop its turning, and the alpha must end at 1.
    spinner->setHidden(false, true);
    environment.drainMainRunLoop();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->alpha(), 1);
}

TEST_F(BusyIndicatorsTest, LoadingVeilShowsItsSpinnerOnlyAfterASecond) {
    auto anchor = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto veil = KZModalLoadingView::initWithFrame(CGRectMake(0, 44, 320, 436), anchor);
    ASSERT_TRUE(veil && veil->spinnerView() && veil->spinnerContainer());
    EXPECT_EQ(veil->alpha(), 0);
    EXPECT_EQ(veil->superview(), nullptr);
    EXPECT_EQ(veil->spinnerView()->superview(), veil->spinnerContainer());
    // Centred in the 320 x 436 veil: (320 - 120) / 2 = 100 and (436 - 80) / 2 = 178.
    EXPECT_EQ(veil->spinnerContainer()->frame(), CGRectMake(100, 178, 120, 80));
    veil->setVeilColor(UIColor::lightGrayColor());
    veil->setSpinnerStyle(KZSpinnerViewStyleWhite);
    EXPECT_EQ(veil->spinnerStyle(), KZSpinnerViewStyleWhite);

    // Dismissed half a second after show: the spinner never shows and the veil goes.
    veil->show();
    EXPECT_EQ(veil->superview(), anchor);
    EXPECT_EQ(veil->alpha(), 1);
    EXPECT_EQ(opacityAnimation(*veil)->duration(), 0.3);
    EXPECT_TRUE(UIColorsEqual(veil->backgroundColor(), UIColor::lightGrayColor()->colorWithAlphaComponent(0.8)));
    environment.advance(0.5);
    EXPECT_TRUE(veil->spinnerView()->isHidden());
    veil->dismiss();
    // The clock now stands 1.5 s after the show, past the moment the spinner was due, so a start
    // that was still pending would be seen here.
    environment.advance(1.0);
    EXPECT_TRUE(veil->spinnerView()->isHidden());
    EXPECT_EQ(veil->superview(), nullptr);
    EXPECT_EQ(veil->alpha(), 0);

    // Shown again and waited for, the spinner fades in after a second.
    veil->show();
    // The delay counts from the second show: at 0.9 s the spinner is still hidden, at 0.9 + 0.2 =
    // 1.1 s it is there.
    environment.advance(0.9);
    EXPECT_TRUE(veil->spinnerView()->isHidden());
    environment.advance(0.2);
    EXPECT_FALSE(veil->spinnerView()->isHidden());
    EXPECT_TRUE(veil->spinnerView()->isAnimating());
    veil->dismiss();
    EXPECT_TRUE(veil->spinnerView()->isHiding());
    // Shown again before the fade-out is over, the veil stays.
    veil->showModalLoadingViewWithSpinner(false);
    environment.drainMainRunLoop();
    EXPECT_EQ(veil->superview(), anchor);
    EXPECT_FALSE(veil->spinnerView()->isHidden());
    veil->showSpinner(false);
    environment.drainMainRunLoop();
    EXPECT_TRUE(veil->spinnerView()->isHidden());
}

}  // namespace
