/*
 * Launches the app with standard error captured and both services answering with errors, then
 * searches what it logged, stored and sent for the credentials built into the bundle. Everything
 * happens in one child process and in a strict order: read the credentials, redirect the log,
 * launch, report an event, let the failed sends finish, go through background and termination,
 * restore standard error, and search last. Searching sooner would miss text written by the later
 * steps.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/AssetLibrary/KZImporterClock.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/analytics_client.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/child_checks.h"
#include "tests/support/loopback_http_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"
#include "tests/support/ui_test_environment.h"

// The services' credentials of the build configuration (the production project token, the rating
// client's key and the attribution conversion key) reach no log line and no file of the app's home, and
// the conversion key is never sent, through a launch in the production environment with the
// configuration log and the attribution debug mode on, and failed sends to both services.
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty text.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void launchFailSendsAndEnd() {
    TemporaryHome home("launch-secrets");
    ChildChecks checks;
    std::vector<std::string> secrets;
    // The order of this list matters: the request checks below use index 1 for the rating key and
    // index 2 for the conversion key. The project token at index 0 is looked for in the log and
    // the files only.
    for (const char* key : {KZEventTrackerProductionTokenKey, "ratingPromptAPIKey", "attributionConversionKey"}) {
        secrets.push_back(NSBundle::mainBundle().objectForInfoDictionaryKey(key).stringValue());
        // A missing or very short value would make the searches below meaningless, so at least 16
        // characters are required.
        checks.check(secrets.back().size() >= 16, std::string("no build value of ") + key);
    }

    // Everything the process writes to standard error from here on goes to a file of the home.
    const std::string logPath = home.path() + "/stderr.log";
    // Text buffered so far still belongs to the old standard error, so it is flushed before the
    // switch.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int logFile = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Replacing the descriptor itself catches every writer to standard error, not just one stream.
    // The saved duplicate allows the way back, and logFile can be closed because descriptor 2 now
    // keeps the file open.
    dup2(logFile, STDERR_FILENO);
    close(logFile);

    LoopbackHTTPPeer peer;
    // Each send fails, which brings the error handling of both services, and whatever it logs or
    // stores, into the search.
    peer.setResponse(500, "{\"error\":\"unavailable\"}");
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(peer.urlFor("/events")), AnalyticsClientEndpointKey);
    defaults->setObject(Value(peer.urlFor("/attribution")), InstallAttributionEndpointKey);
    defaults->setObject(Value("mirovo.tessolan.com"), "kz.cloud.environment");
    defaults->setBool(true, "logConfigDatabase");
    defaults->setBool(true, "enableMATDebugMode");
    auto clock = std::make_shared<KZSteppedImporterClock>();
    KZEventTracker::Environment trackerEnvironment;
    trackerEnvironment.clock = clock;
    trackerEnvironment.internetReachability = standInInternetReachability();
    KZEventTracker::setEnvironmentForSharedTracker(trackerEnvironment);

    auto delegate = std::make_shared<KZAppDelegate>();
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    delegate->applicationDidFinishLaunchingWithOptions(*app, {});
    app->setApplicationState(UIApplicationState::Active);
    delegate->applicationDidBecomeActive(*app);
    auto tracker = KZEventTracker::sharedTracker();
    auto client = tracker->analytics();
    checks.check(client != nullptr, "no analytics client in production");
    // Gives the analytics client one event, so that there is a batch to fail.
    tracker->reportFacebookVideoSignIn();
    if (client) checks.check(runMainRunLoopUntil([&] { return client->queuedEventCount() == 1; }), "the event is not queued");
    clock->advance(60);
    // The first-run install, the open and the failed batch.
    checks.check(peer.waitForRequests(3), "the services were not asked");
    // The peer has the request before the client has dealt with the 500, so the end of the flush
    // is awaited separately.
    if (client) checks.check(runMainRunLoopUntil([&] { return !client->isFlushing(); }), "the send does not end");
    // The empty block returns once the work queued ahead of it has run; the main run loop is then
    // drained of what that work handed over.
    InstallAttributionTracker::sharedTracker()->sendQueue()->sync([] {});
    UITestEnvironment::drainMainRunLoop();
    // Entering the background and terminating are the usual moments for an app to save its state,
    // so both come before the files are read.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    delegate->applicationWillTerminate(*app);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification);

    // Flushed while the descriptor still points at the file; otherwise the last lines would go to
    // the restored standard error and escape the search.
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    const std::string log = fileText(logPath);
    // Shows that the capture worked and the configuration log was on. In an empty log, the absence
    // of a credential would prove nothing.
    checks.check(log.find("CONFIG: ") != std::string::npos, "the configuration was not logged");
    bool signedReport = false;
    for (const auto& request : peer.requests()) {
        // Target, body, header names and header values are joined, so one search covers the whole
        // request.
        std::string sent = request.target + request.body;
        for (const auto& [name, value] : request.headers) sent += name + value;
        // One attribution request with the signature header is enough, while the key itself must
        // appear in no request.
        if (request.target == "/attribution") signedReport |= request.headers.count("x-attribution-signature") > 0;
        checks.check(sent.find(secrets[1]) == std::string::npos, "the rating key was sent to " + request.target);
        checks.check(sent.find(secrets[2]) == std::string::npos, "the conversion key was sent to " + request.target);
    }
    checks.check(signedReport, "no signed attribution report");
    for (const auto& secret : secrets) {
        checks.check(log.find(secret) == std::string::npos, "logged: " + secret);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
            // The log lies inside the home but has been searched just above, so the walk passes
            // over it, as it does over directories.
            if (!entry.is_regular_file() || entry.path() == logPath) continue;
            checks.check(fileText(entry.path()).find(secret) == std::string::npos,
                         "stored in " + entry.path().string() + ": " + secret);
        }
    }
    checks.exit();
}

TEST(LaunchSecrets, TheBuildsCredentialsReachNoLogLineNoFileAndTheConversionKeyIsNeverSent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchQueue::markMainThread();
    EXPECT_EXIT(launchFailSendsAndEnd(), testing::ExitedWithCode(0), "");
}

}  // namespace
