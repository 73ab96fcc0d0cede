/*
 * Checks the splash at two levels: the list of candidate file names, computed without a view, and
 * live splashes shown in a window. The name tests swap entries of the bundle's information
 * dictionary and change the idiom or phone height. The live tests look at image sizes, frames and
 * the presented controller, so they depend on the launch images in the app's bundle.
 */
#include "app/UI/ViewController/KZSplashScreenViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/changed_info_bundle.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

// The launch image the splash picks for the device and orientation, and the two forms of the splash.
namespace {

using Names = std::vector<std::string>;

// The phone height lives in the standard user defaults, which outlast a test, so the destructor
// removes it even when a test stops early. The scratch path is where the changed bundles are made.
class SplashScreenTest : public testing::Test {
protected:
    ~SplashScreenTest() override { NSUserDefaults::standardUserDefaults()->removeObjectForKey(UIScreenPhoneHeightKey); }
    static Names candidates(UIInterfaceOrientation orientation) {
        return KZSplashScreenViewController::launchImageCandidateNamesForOrientation(orientation);
    }
    std::filesystem::path scratch = processTemporaryPath("splash");
    UITestEnvironment environment{"SplashScreenTest"};
};

TEST_F(SplashScreenTest, CandidateNamesFollowTheIdiomTheOrientationAndTheTallPhone) {
    // Empty values are not strings, so all the keys are passed over and the names are built on
    // "Default.png".
    ChangedInfoBundle bundle(scratch, {{"UILaunchImageFile~ipad", Value()}, {"UILaunchImageFile~iphone", Value()}, {"UILaunchImageFile", Value()}});
    EXPECT_EQ(candidates(UIInterfaceOrientationPortrait),
              (Names{"Default-Portrait-568h.png", "Default-Portrait.png", "Default-568h.png", "Default.png"}));
    // Exactly 480 is the edge of the tall test: it is not above the limit, so both 568-point names
    // drop out and two of the four remain.
    NSUserDefaults::standardUserDefaults()->setInteger(480, UIScreenPhoneHeightKey);
    EXPECT_EQ(candidates(UIInterfaceOrientationPortrait), (Names{"Default-Portrait.png", "Default.png"})) << "the 3.5-inch phone";
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(UIScreenPhoneHeightKey);

    // The idiom is read anew on each call, so the same bundle now gives the tablet's names.
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(candidates(UIInterfaceOrientationLandscapeLeft), (Names{"Default-LandscapeLeft.png", "Default-Landscape.png", "Default.png"}));
    EXPECT_EQ(candidates(UIInterfaceOrientationLandscapeRight), (Names{"Default-LandscapeRight.png", "Default-Landscape.png", "Default.png"}));
    EXPECT_EQ(candidates(UIInterfaceOrientationPortraitUpsideDown),
              (Names{"Default-PortraitUpsideDown.png", "Default-Portrait.png", "Default.png"}))
        << "no 568-point names on the tablet";
}

TEST_F(SplashScreenTest, TheInformationDictionaryNamesTheFileForEachIdiom) {
    // The phone ends up with the general entry, "Launch", while the tablet's own key wins over it.
    // The two values also differ in having an extension, which covers both ways of splitting the
    // name.
    ChangedInfoBundle bundle(scratch, {{"UILaunchImageFile~ipad", Value("Launch-Tablet.jpg")}, {"UILaunchImageFile", Value("Launch")}});
    EXPECT_EQ(candidates(UIInterfaceOrientationPortrait),
              (Names{"Launch-Portrait-568h.png", "Launch-Portrait.png", "Launch-568h.png", "Launch.png"}))
        << "a name without extension gets png";
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(candidates(UIInterfaceOrientationLandscapeLeft),
              (Names{"Launch-Tablet-LandscapeLeft.jpg", "Launch-Tablet-Landscape.jpg", "Launch-Tablet.jpg"}));
}

TEST_F(SplashScreenTest, ThePlainSplashShowsTheLaunchImageAndFollowsRotations) {
    for (const auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        environment.setIdiom(idiom);
        const bool tablet = idiom == UIUserInterfaceIdiom::Pad;
        // A new splash for each idiom, since the image is chosen once, when the view loads.
        auto splash = std::make_shared<KZSplashScreenViewController>();
        auto window = UITestEnvironment::showWithRoot(splash);
        window->layoutIfNeeded();
        ASSERT_TRUE(splash->launchImage());
        EXPECT_EQ(splash->launchImageView()->superview(), splash->view());
        EXPECT_EQ(splash->launchImage()->size(), tablet ? (CGSize{768, 1024}) : (CGSize{320, 568}))
            << "the tall phone's image, the tablet's portrait one";
        // 18 is flexible width (2) plus flexible height (16), so the image view keeps filling its
        // parent as that changes size.
        EXPECT_EQ(splash->launchImageView()->autoresizingMask(), 18u);
        UISnapshotScreen(1, tablet ? "tablet" : "phone");
        if (tablet) {
            // The turn reaches didRotateFromInterfaceOrientation, which records the new
            // orientation and swaps the image in the same image view.
            UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft);
            EXPECT_EQ(splash->launchImageOrientation(), UIInterfaceOrientationLandscapeLeft);
            ASSERT_TRUE(splash->launchImage());
            EXPECT_EQ(splash->launchImage()->size(), (CGSize{1024, 768})) << "the landscape image after the turn";
            // The application object is shared, so it is turned back to portrait before the window
            // goes away.
            UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
        }
        window->setHidden(true);
    }
}

TEST_F(SplashScreenTest, ALandscapeLaunchTurnsTheImageViewsFrame) {
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    // Set before the view loads, because viewDidLoad reads the status bar's orientation only then.
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    auto splash = std::make_shared<KZSplashScreenViewController>();
    // Asking for the view loads it without a window, so the frame checked below is the one
    // viewDidLoad set, before any layout in a window.
    splash->view();
    ASSERT_TRUE(splash->launchImage());
    // The landscape image is 1024 by 768; the frame has the two sides exchanged.
    EXPECT_EQ(splash->launchImageView()->frame(), CGRectMake(0, 0, 768, 1024));
}

TEST_F(SplashScreenTest, ASplashWithAScreenPresentsItOnceItHasAppeared) {
    auto first = std::make_shared<UIViewController>();
    auto splash = std::make_shared<KZSplashScreenViewController>(first);
    auto window = UITestEnvironment::showWithRoot(splash);
    // Showing the window has only queued the presentation; the main queue has not run it yet.
    EXPECT_EQ(splash->presentedViewController(), nullptr) << "presented on a later turn of the run loop";
    UITestEnvironment::advance(1);
    EXPECT_EQ(splash->presentedViewController(), first);
    // The image view exists in this form too, but is never added to the splash's view.
    EXPECT_EQ(splash->launchImageView()->superview(), nullptr);
}

}  // namespace
