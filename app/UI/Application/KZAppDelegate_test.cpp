/*
 * Launches the delegate repeatedly within one process and checks the order of the steps, the
 * services a launch leaves running and the reactions to URLs, activation, termination and audio
 * interruptions. The LaunchTest cases share one temporary home and the app's singletons, so what
 * one case leaves in the settings or on screen can reach the next, and several cases take back
 * what they added. The RegistrationDefaults cases need no launch: they write property lists of
 * their own and call the static settings methods on them. The last case checks the masking of
 * configuration text.
 */
#include "app/UI/Application/KZAppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/MediaPlayer/KZGPACUtils.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "app/UI/Application/KZConfigurationLog.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/services/rating_prompt_client.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "tests/support/link_player_in_window.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/temporary_home.h"
#include "tests/support/ui_test_environment.h"

namespace {

// One home for the whole suite: the app's services are process-wide objects, as in the app.
class LaunchTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The home comes first, as the services that a launch brings up read and write below it.
        home_ = new TemporaryHome("launch");
        KZInstallPlayerScreens();
    }
    static void TearDownTestSuite() {
        // An empty set replaces the screens installed at the start of the suite, so that later
        // suites in this process do not inherit them.
        KZUIFlowManager::installPlayerScreens({});
        delete home_;
        home_ = nullptr;
    }

    // Performs one full launch with a new delegate; services that are already up from an earlier
    // case meet it again. It calls applicationDidFinishLaunchingWithOptions directly, so
    // applicationWillFinishLaunchingWithOptions is not exercised. The launch's answer goes to
    // result when the caller passes a pointer.
    static std::shared_ptr<KZAppDelegate> launch(const ValueDictionary& options = {}, bool* result = nullptr) {
        auto delegate = std::make_shared<KZAppDelegate>();
        auto app = UIApplication::sharedApplication();
        app->setDelegate(delegate);
        bool launched = delegate->applicationDidFinishLaunchingWithOptions(*app, options);
        if (result) *result = launched;
        return delegate;
    }

    static TemporaryHome* home_;
};
TemporaryHome* LaunchTest::home_ = nullptr;

// An ordinary launch without options: it answers true and leaves the main window key, whereas a
// launch URL turns both around.
TEST_F(LaunchTest, StepsRunInOrderAndTheWindowIsShown) {
    bool result = false;
    auto delegate = launch({}, &result);
    EXPECT_TRUE(result);
    std::vector<std::string> names;
    for (const auto& [name, ms] : delegate->launchStepTimings()) names.push_back(name);
    // The whole list is compared, so a missing, added or swapped step fails the test: thirteen
    // names up to "window", then fifteen more.
    EXPECT_EQ(names, (std::vector<std::string>{"mainThread", "ratingPrompt", "registerDefaults", "settings",
                                               "deviceIdentifier", "firstRunReset", "telephony", "attributionTracker",
                                               "appearance", "audioSession", "mediaLibrary", "artworkManager", "window",
                                               "eventTracker", "cameraRollImporter",
                                               "musicLibraryImporter", "documentFolderImporter", "deviceDiscovery",
                                               "hubServer", "transferManager", "transferNotificationManager", "reachabilityNotifiers", "shareListeners", "ffmpeg", "gpac", "playerEngines", "flowManager", "showWindow"}));
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    // Compares the colours by value, as two pointers may differ for the same colour.
    EXPECT_EQ(*delegate->window()->backgroundColor(), *UIColor::blackColor());
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryPlayback);
    EXPECT_TRUE(AVAudioSession::sharedInstance()->isActive());
    EXPECT_TRUE(RatingPromptClient::sharedClient()->hasAPIKey());
    EXPECT_FALSE(RatingPromptClient::sharedClient()->emailFieldEnabled());
    EXPECT_TRUE(InstallAttributionTracker::sharedTracker()->isStarted());
    EXPECT_EQ(KZUIFlowManager::sharedInstance()->mainWindow(), delegate->window());
    EXPECT_TRUE(KZSettingsServices::resetCloudHistoryWithDate()) << "the content tabs install the history reset";
    // The platform player plays pipelines 1 to 3, the FFmpeg engine pipeline 4, the web engine pipeline 6 (web
    // videos in the tablet's player and wherever the phone's own web page is not used), the cast engine pipeline 7.
    for (auto slot : {KZMediaPlayerEngineSlot::AVPlayer, KZMediaPlayerEngineSlot::FFmpeg, KZMediaPlayerEngineSlot::Web,
                      KZMediaPlayerEngineSlot::ChromeCast}) {
        // Registering an empty engine hands back the one it replaces, which is how the test reads
        // the slot.
        auto engine = KZRegisterMediaPlayerEngine(slot, {});
        EXPECT_TRUE(engine) << "no engine for slot " << static_cast<int>(slot);
        // Puts the engine back at once, because the slots serve the whole process and later cases
        // launch and play with them.
        KZRegisterMediaPlayerEngine(slot, engine);
    }
}

// The version is read by the normal lookup, which also sees saved settings. The two other keys are
// counted in the registration domain itself, so a saved value of the same name cannot make the
// test pass.
TEST_F(LaunchTest, RegistersDefaultsAndCopiesTheBundleVersion) {
    launch();
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->objectForKey("versionValue"), NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion"));
    // From the settings bundle's specifiers and from the info dictionary's registration defaults.
    EXPECT_EQ(defaults->volatileRegistrationDomain().count("promptNonWifiTransfers"), 1u);
    EXPECT_EQ(defaults->volatileRegistrationDomain().count("videoStreamingQualityFromMobile"), 1u);
}

TEST_F(LaunchTest, ForcedFirstRunClearsThePassedFlag) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Both flags are set, so the test shows that the forced first run wins over a sequence already
    // passed.
    defaults->setBool(true, "firstRunSequencePassed");
    defaults->setBool(true, "forceFirstRunSequence");
    launch();
    EXPECT_FALSE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());
    defaults->removeObjectForKey("forceFirstRunSequence");
    // The first launch cleared this flag, so it is set again. The second launch has no force flag
    // and must leave it alone.
    defaults->setBool(true, "firstRunSequencePassed");
    launch();
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());
}

TEST_F(LaunchTest, LaunchURLGoesToThePlayerAndTheLaunchAnswersFalse) {
    NSURL url = NSURL::URLWithString("kzcloud://share/abc");
    // Starts as true, so the false expected below can only come from the launch.
    bool result = true;
    auto delegate = launch({{UIApplicationLaunchOptionsURLKey, Value(url)}}, &result);
    EXPECT_FALSE(result);
    auto flow = KZUIFlowManager::sharedInstance();
    // Stops the test here when no player window is up, since the lines after it look into that
    // window.
    ASSERT_TRUE(flow->isAlternateFlowActive());
    auto player = linkPlayerInWindow(flow->topWindow());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->shareURL(), url);
    // The main window waits under the player window until the player is closed.
    EXPECT_FALSE(delegate->window()->isKeyWindow());
    closeLinkPlayerInWindow(flow->topWindow());
    // The end of the closing is work for the main run loop, so the loop has to run before the
    // windows are looked at again.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(flow->isAlternateFlowActive());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
}

// Of the three URLs only the first is taken. The second differs from it by the capitals of its
// scheme, which shows that the scheme is compared case by case, and the third has a scheme the
// delegate does not handle.
TEST_F(LaunchTest, OpenedURLsAreRoutedByScheme) {
    auto delegate = launch();
    auto& app = *UIApplication::sharedApplication();
    auto flow = KZUIFlowManager::sharedInstance();
    EXPECT_TRUE(delegate->applicationOpenURL(app, NSURL::URLWithString("kzweb://v/1"), "", Value()));
    auto player = linkPlayerInWindow(flow->topWindow());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->shareURL().absoluteString(), "kzweb://v/1");
    EXPECT_FALSE(delegate->applicationOpenURL(app, NSURL::URLWithString("KZWEB://v/2"), "", Value()));
    EXPECT_FALSE(delegate->applicationOpenURL(app, NSURL::URLWithString("fb123://authorize"), "", Value()));
    // The same player object is still there, so a refused URL neither replaces nor closes what is
    // on screen.
    EXPECT_EQ(linkPlayerInWindow(flow->topWindow()), player) << "other schemes show no player";
    // The player window would otherwise stay over the main window in the cases that follow.
    closeLinkPlayerInWindow(flow->topWindow());
    UITestEnvironment::drainMainRunLoop();
}

// Follows two calls of the same method. The first finds a token, so the tracker goes from no
// analytics to having it; the second finds none, so the analytics go away again.
TEST_F(LaunchTest, ACloudEnvironmentChosenDuringTheFirstRunReachesTheCloudDeviceAndTheTracker) {
    auto delegate = launch();
    auto cloud = std::make_shared<KZCloudDevice>("cloud-launch");
    // Starts out connected, so that the unreachable state expected after the switch is a real
    // change.
    cloud->setState(KZDeviceState_Connected);
    registerTestDevice(KZDeviceManager::deviceManager(), cloud);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Puts the settings in the state of a first run still under way, which is when this method
    // gets called.
    defaults->setBool(false, "firstRunSequencePassed");
    defaults->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
    defaults->setObject(Value("launch-token"), "kz.analytics.token");
    // Makes sure that there were no analytics before the call, or the check after it would prove
    // nothing.
    EXPECT_FALSE(KZEventTracker::sharedTracker()->analytics());
    delegate->cloudEnvironmentDidChangeDuringFirstRunSequence();
    EXPECT_EQ(cloud->state(), KZDeviceState_Unreachable);
    EXPECT_TRUE(KZEventTracker::sharedTracker()->analytics());
    // Only the token is taken away and the environment stays, so the second result depends on the
    // token alone.
    defaults->removeObjectForKey("kz.analytics.token");
    delegate->cloudEnvironmentDidChangeDuringFirstRunSequence();
    EXPECT_FALSE(KZEventTracker::sharedTracker()->analytics());
    // The device manager belongs to the whole process, so the device must not outlive its test.
    unregisterTestDevice(KZDeviceManager::deviceManager(), "cloud-launch");
}

TEST_F(LaunchTest, BecomingActiveReportsOpen) {
    auto delegate = launch();
    // The tracker is shared by all launches and may already hold actions, so the test counts from
    // here instead of from zero.
    auto before = InstallAttributionTracker::sharedTracker()->measuredActions().size();
    delegate->applicationDidBecomeActive(*UIApplication::sharedApplication());
    auto actions = InstallAttributionTracker::sharedTracker()->measuredActions();
    // Stops on a wrong count, so that the last element is not read from an empty list.
    ASSERT_EQ(actions.size(), before + 1);
    EXPECT_EQ(actions.back(), "open");
}

// The three services are first required to be up, since finding them down later would otherwise
// say nothing. The test leaves them down, and cases that need them launch first.
TEST_F(LaunchTest, TerminationTurnsDiscoveryOffAndClosesTheMediaLibraries) {
    auto delegate = launch();
    ASSERT_TRUE(KZDeviceManager::deviceManager()->deviceDiscoveryEnabled());
    ASSERT_TRUE(KZFFmpegUtils::isLibFFmpegInited());
    ASSERT_TRUE(KZGPACUtils::isLibGPACInitialized());
    delegate->applicationWillTerminate(*UIApplication::sharedApplication());
    EXPECT_FALSE(KZDeviceManager::deviceManager()->deviceDiscoveryEnabled());
    EXPECT_FALSE(KZFFmpegUtils::isLibFFmpegInited());
    EXPECT_FALSE(KZGPACUtils::isLibGPACInitialized());
}

TEST_F(LaunchTest, InterruptionEndResumesOnlyWithTheFlag) {
    auto delegate = launch();
    auto session = AVAudioSession::sharedInstance();
    session->beginInterruption();
    // Flags of 0 carry no wish to resume, so the session stays inactive. The second end comes
    // without a new interruption, which leaves the flag as the only difference between the two.
    session->endInterruption(0);
    EXPECT_FALSE(session->isActive());
    session->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
    EXPECT_TRUE(session->isActive());
}

TEST(RegistrationDefaults, SpecifiersNeedKeyAndDefaultValue) {
    const std::string path = processTemporaryPath("Root-test", ".plist").string();
    // Two of the five entries survive. The second has no default value, the third has no key and
    // the fourth is no dictionary; each is passed over without stopping the ones after it, so "b"
    // is still found.
    ValueArray specifiers{
        Value(ValueDictionary{{"Key", Value("a")}, {"DefaultValue", Value(1)}}),
        Value(ValueDictionary{{"Key", Value("noDefault")}}),
        Value(ValueDictionary{{"DefaultValue", Value(2)}}),
        Value("not a dictionary"),
        Value(ValueDictionary{{"Key", Value("b")}, {"DefaultValue", Value("x")}}),
    };
    // Has to succeed, because a file that was not written would read as empty defaults and hide
    // the reason.
    ASSERT_TRUE(writePropertyListFile(Value(ValueDictionary{{"PreferenceSpecifiers", Value(specifiers)}}), path));
    auto defaults = KZAppDelegate::registrationDomainDefaultsFromPlistFile(path);
    EXPECT_EQ(defaults, (ValueDictionary{{"a", Value(1)}, {"b", Value("x")}}));
    // A file that is not there gives an empty dictionary instead of an error.
    EXPECT_TRUE(KZAppDelegate::registrationDomainDefaultsFromPlistFile(path + ".missing").empty());
}

TEST(RegistrationDefaults, InfoDictionaryWinsOverTheSettingsBundle) {
    const std::string root = processTemporaryPath("bundle-defaults").string();
    // Clears what an earlier run may have left, so that only the files written below are read.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/Settings.bundle");
    // Builds one settings entry with both parts a default needs, a key and a default value.
    auto specifier = [](const char* key, Value value) {
        return Value(ValueDictionary{{"Key", Value(key)}, {"DefaultValue", std::move(value)}});
    };
    // "shared" stands in both sources with different values and "bundleOnly" just in this one, so
    // the results "info" and 1 show that the sources are merged and which of them wins.
    writePropertyListFile(Value(ValueDictionary{{"PreferenceSpecifiers", Value(ValueArray{specifier("shared", Value("bundle")), specifier("bundleOnly", Value(1))})}}),
                          root + "/Settings.bundle/Root.plist");
    // A file of another kind in the settings bundle, which the reading has to pass over.
    std::ofstream(root + "/Settings.bundle/notes.txt") << "ignored";
    writePropertyListFile(Value(ValueDictionary{{"CFBundleIdentifier", Value("test.defaults")},
                                                {"registrationDomainDefaults", Value(ValueDictionary{{"shared", Value("info")}})}}),
                          root + "/Info.plist");
    // Changes the main bundle for the whole process, so it has to be set back at the end of the
    // test.
    NSBundle::setMainBundlePath(root);
    {
        // The home lasts for this block only, so the settings read here do not mix with those of
        // other tests.
        TemporaryHome home("defaults");
        KZAppDelegate::registerRegistrationDomainDefaults();
        auto defaults = NSUserDefaults::standardUserDefaults();
        EXPECT_EQ(defaults->stringForKey("shared"), "info");
        EXPECT_EQ(defaults->integerForKey("bundleOnly"), 1);
    }
    // With the settings bundle gone, the same reading gives no defaults at all.
    std::filesystem::remove_all(root + "/Settings.bundle");
    EXPECT_TRUE(KZAppDelegate::registrationDomainDefaultsFromSettingsBundle().empty());
    // Later tests read the app's own resources and would otherwise find this test's info
    // dictionary.
    NSBundle::setMainBundlePath(NSBundle::builtResourcesPath());
}

TEST(ConfigurationLog, MasksSecretsAtEveryDepth) {
    // The keys write their telling words in mixed case and at two depths. Three values must
    // vanish, while "plain" has none of those words and must stay readable.
    Value config(ValueDictionary{
        {"ratingPromptAPIKey", Value("abcdef")},
        {"nested", Value(ValueDictionary{{"accessToken", Value("t0k3n")}, {"plain", Value("visible")}})},
        {"userPassword", Value("hunter2")},
    });
    std::string text = maskedConfigurationText(config);
    for (const char* secret : {"abcdef", "t0k3n", "hunter2"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("visible"), std::string::npos);
    // Finding the mask shows that the secret entries were replaced and not simply dropped.
    EXPECT_NE(text.find("<masked>"), std::string::npos);
}

}  // namespace
