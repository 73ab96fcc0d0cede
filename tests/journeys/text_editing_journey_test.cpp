// Editing a form's fields as on any desktop: the caret moved with Home and the arrows, Delete, a selection
// copied to the desktop's clipboard and pasted back, Tab and Shift+Tab between the fields; the cloud then
// gets exactly what the fields hold.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"

namespace {

using namespace journey_screens;

TEST(TextEditingJourney, TheSignInFieldsEditCopyPasteAndTabAsDesktopFieldsDo) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app(home);
    journeyOfferTheCloudAsPat(cloud, home, app);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kWelcomeSignIn, "sign-in"));

    // The address typed in two pieces, the second at its start; all of it selected and copied.
    app.tap(kSignInEmail);
    app.type("example.org");
    app.key("Home");
    app.type("pat@");
    app.key("a", "Control_L");
    app.key("c", "Control_L");
    ASSERT_TRUE(app.waitFor("the copied address on the desktop's clipboard",
                            [&] { return app.clipboardText(std::chrono::milliseconds(500)) == "pat@example.org"; }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("address-selected");

    // Tab to the password: a stray letter after its first one, taken out with Delete.
    app.key("Tab");
    app.type("sXecret");
    app.key("Home");
    app.key("Right");
    app.key("Delete");
    // Back to the address, emptied and pasted again from the clipboard.
    app.key("Tab", "Shift_L");
    app.key("a", "Control_L");
    app.key("Delete");
    ASSERT_TRUE(app.waitForStill());
    app.capture("address-emptied");
    app.key("v", "Control_L");
    ASSERT_TRUE(app.waitForStill());
    app.capture("address-pasted");

    ASSERT_TRUE(app.tapAndSettle(kSignInButton, "signed-in"));
    EXPECT_EQ(cloud.signInAuthorizations().size(), 1u);
    EXPECT_FALSE(showsAlert(app.picture())) << "the cloud took the address and the password";
    const UIRenderedPicture before = app.picture();
    app.tap(kAccountReadyContinue);
    ASSERT_TRUE(app.waitForChange("the title", before));
    ASSERT_TRUE(app.waitForPicture("the tour after the sign-in", showsTour, std::chrono::seconds(15)));
    app.closeAndExpectCleanExit();
}

}  // namespace
