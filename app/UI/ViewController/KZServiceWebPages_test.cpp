#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <string>

#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZModalWebViewController.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/changed_info_bundle.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/stand_in_web_view.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"
#include "tests/support/web_engine_limits.h"

// The service's web pages: their addresses from the information dictionary and the environment, and
// the modal page with its Done button and spinner.
namespace {

namespace fs = std::filesystem;

// The parameter is the device idiom, set before a test body creates its first screen.
class ServiceWebPagesTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    ServiceWebPagesTest() {
        environment.setIdiom(GetParam());
        // The environment the tests start from; addresses given as a mere path are put on its
        // host.
        NSUserDefaults::standardUserDefaults()->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
    }
    ~ServiceWebPagesTest() override {
        if (language_) setenv("LANGUAGE", language_->c_str(), 1);
        else unsetenv("LANGUAGE");
    }
    // Just the first call records the value found in the process, so a test that sets several
    // languages in a loop doesn't save one of its own.
    void setLanguage(const std::string& language) {
        if (!saved_) {
            saved_ = true;
            if (const char* now = std::getenv("LANGUAGE")) language_ = now;
        }
        setenv("LANGUAGE", language.c_str(), 1);
    }
    UITestEnvironment environment{"ServiceWebPagesTest"};
    fs::path scratch = processTemporaryPath("service-web-pages");
    bool saved_ = false;
    std::optional<std::string> language_;
};

// Covers the two kinds of dictionary value: a full address marked with a leading "$", which is
// taken off, and a path, which depends on the environment.
TEST_P(ServiceWebPagesTest, AddressesComeFromTheKeysAndTheChosenEnvironment) {
    ChangedInfoBundle bundle(scratch, {{"kz.learnshare.url", Value("$https://help.example.org/share")},
                                                {"kz.learndownload.url", Value("$https://help.example.org/download?from=tab")},
                                                {"kz.learncollections.url", Value()}});
    using Utils = KZClientWebPageUtils;
    // The dest parameter is added with "?" to an address without a query and with "&" to one that
    // has a query already, as the next check shows.
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZLearnShareInfoDictionaryKey), "https://help.example.org/share?dest=app");
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZLearnDownloadInfoDictionaryKey),
              "https://help.example.org/download?from=tab&dest=app");
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey),
              "https://cloud.test.mirovo.tessolan.com/terms?dest=app")
        << "a path goes on the environment's host, over https";
    // Extra parameters come after dest, with their values percent-encoded: the space turns into
    // %20.
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZPrivacyPolicyInfoDictionaryKey, {{"lang", Value("fr ca")}}),
              "https://cloud.test.mirovo.tessolan.com/privacy?dest=app&lang=fr%20ca");
    // The setting is read at each call, so a switch takes effect without anything being rebuilt.
    NSUserDefaults::standardUserDefaults()->setObject(Value("int2.mirovo.tessolan.com"), "kz.cloud.environment");
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey),
              "https://cloud.int2.mirovo.tessolan.com/terms?dest=app")
        << "after a switch the same key opens the page on the new host";

    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZLearnCollectionsInfoDictionaryKey), std::nullopt) << "a missing key has no address";
    NSUserDefaults::standardUserDefaults()->setObject(Value(""), "kz.cloud.environment");
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey), std::nullopt)
        << "a path without environment has none either";
    // A full address needs no environment, so it still resolves while the setting is empty.
    EXPECT_EQ(Utils::stringURLFromInfoDictionaryForKey(kKZLearnShareInfoDictionaryKey), "https://help.example.org/share?dest=app");
    auto root = std::make_shared<UIViewController>();
    auto window = UITestEnvironment::showWithRoot(root);
    // The missing address can be passed straight on: the caller gets null, and no empty page
    // appears.
    EXPECT_EQ(KZWebViewUIUtils::presentModalWebViewControllerWithAddress(std::nullopt, root), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "no address opens nothing";
}

// The first entry of the language list decides, with its region ignored: "es_MX:en" gives the
// Spanish page. "it:fr" gets the general help page, because the French in second place is not
// considered.
TEST_P(ServiceWebPagesTest, HelpHasFixedPagesForGermanSpanishAndFrench) {
    const std::pair<const char*, std::string> cases[] = {
        {"fr_FR", "https://support.mirovo.tessolan.com/app/iOS/fr"},
        {"de", "https://support.mirovo.tessolan.com/app/iOS/de"},
        {"es_MX:en", "https://support.mirovo.tessolan.com/app/iOS/es"},
        {"it:fr", "https://cloud.test.mirovo.tessolan.com/help?dest=app"},
        {"en_GB", "https://cloud.test.mirovo.tessolan.com/help?dest=app"},
    };
    for (const auto& [language, address] : cases) {
        setLanguage(language);
        EXPECT_EQ(KZClientWebPageUtils::localizedHelpPageStringURL(), address) << language;
    }
}

TEST_P(ServiceWebPagesTest, APageOpensInAFormSheetWithDoneAndASpinnerWhileItLoads) {
    StandInWebViews pages;
    auto root = std::make_shared<UIViewController>();
    auto window = UITestEnvironment::showWithRoot(root);
    int completions = 0;
    auto page = KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
        KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey), root, true,
        [&completions] { ++completions; });
    ASSERT_TRUE(page);
    // Lets the presentation animation run to its end before positions and the presented screen are
    // checked.
    UITestEnvironment::advance(0.5);
    window->layoutIfNeeded();
    EXPECT_EQ(root->presentedViewController(), page);
    EXPECT_EQ(page->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_TRUE(page->displaysToolbar());
    auto done = page->webViewController()->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isSystemItem());
    EXPECT_EQ(done->systemItem(), UIBarButtonSystemItemDone);
    auto stand = pages.last();
    ASSERT_TRUE(stand);
    EXPECT_EQ(stand->requested, (std::vector<std::string>{"https://cloud.test.mirovo.tessolan.com/terms?dest=app"}));

    EXPECT_FALSE(page->spinnerView()) << "the spinner is made at the first load";
    // The load starts when the test says so, which keeps the spinner on screen for as long as the
    // checks and the snapshot need.
    stand->reportStart();
    UITestEnvironment::advance(0.6);
    ASSERT_TRUE(page->spinnerView());
    EXPECT_FALSE(page->spinnerView()->isHidden());
    const UIViewPtr& pageView = page->webViewController()->view();
    // The spinner and the page's view have different parents, so the page's rectangle is converted
    // to the modal view's coordinates before the centres are compared.
    const CGRect pageFrame = pageView->convertRectToView(pageView->bounds(), page->view().get());
    EXPECT_EQ(page->spinnerView()->center(), (CGPoint{CGRectGetMidX(pageFrame), CGRectGetMidY(pageFrame)}));
    UISnapshotScreen(1, GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone");
    stand->reportFinish();
    UITestEnvironment::advance(0.5);
    EXPECT_TRUE(page->spinnerView()->isHidden());

    page->navigationBar()->leftButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // A second Done while the first dismissal is still under way. The count below stays at 1, so
    // it must not run the completion again.
    page->doneButtonClicked();
    UITestEnvironment::advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completions, 1) << "Done runs the completion once";
}

TEST_P(ServiceWebPagesTest, TheTermsPageLoadsFromALoopbackServerInTheWebEngine) {
    fs::create_directories(scratch / "site");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the server hands it out.
    std::ofstream(scratch / "site" / "terms.html") << "<html><head><title>Terms of Service</title></head>"
                                                      "<body style='background:#fff'><h1>Terms</h1><p>Be kind.</p></body></html>";
    LoopbackFileServer server((scratch / "site").string());
    // With the "$" the loopback address is taken as a full one and does not go on the
    // environment's host.
    ChangedInfoBundle bundle(scratch, {{"kz.termsofservice.url", Value("$" + server.urlFor("terms.html"))}});
    auto root = std::make_shared<UIViewController>();
    auto window = UITestEnvironment::showWithRoot(root);
    auto page = KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
        KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey), root);
    ASSERT_TRUE(page);
    window->layoutIfNeeded();
    // The presentation runs on the test clock, the web engine in real time. The page's title comes as
    // the page is read, before its load finishes: the test waits for both, then for the finish's report.
    const bool finished = runMainRunLoopUntil([&] {
        // Each poll moves the test clock a little, so the presentation goes on while the engine
        // loads.
        UITestEnvironment::advance(0.02);
        return page->webViewController()->title() == "Terms of Service" && !page->webViewController()->pageView()->isLoading();
    }, kWebEngineWaitLimit);
    // Lets a finish report that is still queued on the main run loop arrive before the spinner is
    // checked.
    UITestEnvironment::drainMainRunLoop();
    // Reports the titles and the loading state before the assertion below ends the test, so that a
    // timeout can be told from a wrong title.
    if (!finished)
        ADD_FAILURE() << "title '" << page->webViewController()->title() << "' page title '"
                      << page->webViewController()->pageView()->pageTitle() << "' loading " << page->webViewController()->pageView()->isLoading();
    ASSERT_TRUE(finished) << "the page reports its finished load with its title";
    // Three states are accepted: a spinner that was never made, one already hidden, and one still
    // on its way out.
    EXPECT_TRUE(page->spinnerView() == nullptr || page->spinnerView()->isHidden() || page->spinnerView()->isHiding());
    const UIViewPtr& shown = page->webViewController()->view();
    EXPECT_GE(shown->convertRectToView(shown->bounds(), page->view().get()).origin.y, CGRectGetMaxY(page->navigationBar()->frame()))
        << "the page starts below the bar";
    // The painted page, as the user sees it under the Done button.
    runMainRunLoopUntil([&] {
        UITestEnvironment::advance(0.02);
        // Never satisfied on purpose: the loop runs for the full 800 milliseconds, which gives the
        // engine time to paint before the snapshot.
        return false;
    }, std::chrono::milliseconds(800));
    UISnapshotScreen(1, std::string("terms-page.") + (GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"));
}

// Runs each test above for both idioms. The name generator gives them the endings "tablet" and
// "phone", the same words the snapshots use.
INSTANTIATE_TEST_SUITE_P(Idioms, ServiceWebPagesTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? std::string("tablet") : std::string("phone"); });

}  // namespace
