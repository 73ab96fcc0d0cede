#include "platform/services/web_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_url_connection.h"
#include "platform/services/web_view_navigation_controller.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/stand_in_web_view.h"
#include "tests/support/ui_test_environment.h"

// The web-view controller over a stand-in page: what it loads, what it tells its delegate, how it
// shows failures and its toolbar.
namespace {

// Keeps the delegate calls in order, so one comparison checks both which calls came and their
// sequence.
class LoadRecorder : public WebViewControllerDelegate {
public:
    void webViewDidStartLoad() override { log.push_back("start"); }
    void webViewDidFinishLoad() override { log.push_back("finish"); }
    std::vector<std::string> log;
};

class WebViewControllerTest : public testing::Test {
protected:
    // Returns after layout and a drained main run loop, so the first appearance and the load it
    // starts are done before a test looks. A second call replaces the window but keeps the same
    // recorder and its log.
    std::shared_ptr<WebViewController> show(const std::string& address, bool toolbar = false) {
        auto controller = std::make_shared<WebViewController>(NSURL::URLWithString(address));
        controller->setDelegate(recorder);
        auto navigation = std::make_shared<WebViewNavigationController>();
        navigation->setWebViewController(controller);
        navigation->setDisplayToolbar(toolbar);
        window = UITestEnvironment::showWithRoot(navigation);
        window->layoutIfNeeded();
        UITestEnvironment::drainMainRunLoop();
        return controller;
    }
    static void dismissAlerts() {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    }
    // Runs before the members are destroyed, so alerts go while the environment still exists and
    // none reaches the next test.
    ~WebViewControllerTest() override { dismissAlerts(); }

    // Declared first and so destroyed last, after the window and the pages.
    UITestEnvironment environment{"WebViewControllerTest"};
    StandInWebViews pages;
    // The controller holds its delegate weakly; this member is what keeps the recorder alive.
    std::shared_ptr<LoadRecorder> recorder = std::make_shared<LoadRecorder>();
    UIWindowPtr window;
};

TEST_F(WebViewControllerTest, LoadsWebAddressesOnAppearingAndTakesThePagesTitle) {
    auto controller = show("https://cloud.example.org/terms?dest=app");
    auto page = pages.last();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->requested, (std::vector<std::string>{"https://cloud.example.org/terms?dest=app"}));
    page->reportStart();
    page->title = "Terms of Service";
    page->reportFinish();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(controller->title(), "Terms of Service");
    // No new title is set for this load, so the change checked below can come only from the title
    // report after its end.
    page->reportStart();
    page->reportFinish();
    page->reportTitle("Privacy Policy");
    EXPECT_EQ(controller->title(), "Privacy Policy") << "a title that comes after the end of the load is taken too";
    controller->loadURL(NSURL::URLWithString("http://127.0.0.1:8080/page"));
    EXPECT_EQ(page->requested.back(), "http://127.0.0.1:8080/page");
}

TEST_F(WebViewControllerTest, OtherSchemesAreRefusedWithUnsupportedURLAndLoadNothing) {
    for (const std::string address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "kzcloud://item"}) {
        SCOPED_TRACE(address);
        // Clears the alert of the previous address, which would otherwise make the count below 2.
        dismissAlerts();
        show(address);
        // The page view is made even for a refused address; it just never receives a request.
        EXPECT_TRUE(pages.last()->requested.empty());
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), "unsupported URL");
    }
}

TEST_F(WebViewControllerTest, AFailedLoadAlertsOnceAndACancelledOneNotAtAll) {
    show("https://example.org/");
    auto page = pages.last();
    page->reportStart();
    page->reportFailure(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled, {{NSLocalizedDescriptionKey, Value("cancelled")}}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "a cancelled load is silent";
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"start", "finish"})) << "a failed load ends the load";

    page->reportStart();
    const auto failure = NSError::errorWithDomain(NSURLErrorDomain, -1004, {{NSLocalizedDescriptionKey, Value("Could not connect to the server.")}});
    page->reportFailure(failure);
    // No start lies between the two reports, so they belong to one load and the second must stay
    // silent.
    page->reportFailure(failure);
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "one alert per load";
    EXPECT_EQ(alerts[0]->message(), "Could not connect to the server.");
    dismissAlerts();
    // A new start clears the controller's shown flag, and the same error may alert again.
    page->reportStart();
    page->reportFailure(failure);
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u) << "the next load may alert again";
}

TEST_F(WebViewControllerTest, TheToolbarFollowsTheFlagAndItsButtonsDriveThePage) {
    auto hidden = show("https://example.org/");
    EXPECT_TRUE(hidden->toolbar()->isHidden());
    // With the toolbar hidden the page takes the full height; shown, it has to end above the
    // view's bottom.
    EXPECT_EQ(hidden->pageView()->frame().size.height, hidden->view()->bounds().size.height);

    auto controller = show("https://example.org/", true);
    auto page = pages.last();
    ASSERT_FALSE(controller->toolbar()->isHidden());
    EXPECT_LT(CGRectGetMaxY(controller->pageView()->frame()), controller->view()->bounds().size.height);
    EXPECT_FALSE(controller->backButton()->isEnabled());
    page->backAllowed = true;
    // The controller reads backAllowed only when it updates the toolbar, so the button follows at
    // this report and not when the field is set.
    page->reportStart();
    EXPECT_TRUE(controller->backButton()->isEnabled());
    controller->reloadButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(page->stops, 1) << "while loading the reload button stops";
    // Once the load has ended, the same button reloads instead: stops stays at 1 and reloads
    // becomes 1.
    page->reportFinish();
    controller->reloadButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    controller->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(page->reloads, 1);
    EXPECT_EQ(page->backs, 1);
    controller->setToolbarHidden(true);
    EXPECT_TRUE(controller->toolbar()->isHidden());
}

}  // namespace
