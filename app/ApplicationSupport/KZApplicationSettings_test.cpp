/*
 * Exercises the settings object against a defaults store in a temporary home and a small hand-made
 * info dictionary, so the origin of a value is known. The first tests write and read values
 * directly. The later ones set the location authorisation status, tap buttons of visible alerts,
 * and pump the main run loop where the outcome arrives after the call has returned. Alerts and
 * authorisation status are reached through static calls and are not part of the fixture, so tests
 * set the status they depend on and the fixture's destructor closes the alerts.
 */
#include "app/ApplicationSupport/KZApplicationSettings.h"

#include <gtest/gtest.h>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

class SettingsTest : public testing::Test {
protected:
    // home_ is declared before the other members, so the temporary home exists when the body asks
    // for the standard defaults, and it is destroyed after them.
    SettingsTest() : home_("settings") {
        defaults_ = NSUserDefaults::standardUserDefaults();
        // "shadowed" is registered here and also put in the info dictionary with another value, so
        // that a read shows which source wins.
        defaults_->registerDefaults({{"registeredInt", Value(7)}, {"shadowed", Value("registered")}});
        // infoInt and infoText look the same when read as text but differ in type, the number 12
        // and the string "12", which is what separates their numeric reads.
        info_ = {
            {"infoInt", Value(12)},
            {"infoText", Value("12")},
            {"infoBool", Value(true)},
            {"infoFloat", Value(2.5)},
            {"shadowed", Value("info")},
            {"CFBundleShortVersionString", Value("1.0")},
        };
        settings_ = std::make_shared<KZApplicationSettings>(defaults_, info_);
    }
    // The change notifications a test caused reach the main queue during that test, not a later one.
    ~SettingsTest() override {
        // An alert left open would be counted by the next test that checks how many are visible.
        UIAlertViewsDismissAll();
        // The loop ends once a pass reports no more work. The cap of 1000 ends it even if handled
        // work keeps queueing new work.
        for (int pass = 0; pass < 1000 && NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now()); ++pass) {
        }
    }

    static void UIAlertViewsDismissAll() {
        for (auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
    }

    TemporaryHome home_;
    std::shared_ptr<NSUserDefaults> defaults_;
    ValueDictionary info_;
    std::shared_ptr<KZApplicationSettings> settings_;
};

TEST_F(SettingsTest, LookupOrderForEveryTypedReader) {
    defaults_->setObject(Value("stored"), "storedText");
    defaults_->setObject(Value(3), "storedInt");
    // One row holds what the four typed readers return for one key. A text of nullopt means no
    // string at all, which differs from an empty one.
    struct Case {
        const char* key;
        std::optional<std::string> text;
        std::int32_t integer;
        float real;
        bool boolean;
    } cases[] = {
        {"storedText", "stored", 0, 0.0f, false},       // user value: the defaults' own conversions
        {"storedInt", "3", 3, 3.0f, true},
        {"registeredInt", "7", 7, 7.0f, true},          // registered default counts as a user-defaults value
        {"shadowed", "registered", 0, 0.0f, false},     // user defaults win over the info dictionary
        {"infoInt", "12", 12, 12.0f, true},             // info dictionary, number
        {"infoText", "12", 0, 0.0f, false},             // info dictionary, not a number: numeric reads fall back
        {"infoBool", "1", 1, 1.0f, true},
        {"infoFloat", "2.5", 2, 2.5f, true},
        {"absent", std::nullopt, 0, 0.0f, false},       // fallback
    };
    for (const auto& c : cases) {
        // The rows share the same expectation lines, so a failure message needs the key to tell
        // which row it came from.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings_->readStringForKey(c.key), c.text);
        EXPECT_EQ(settings_->readIntegerForKey(c.key), c.integer);
        EXPECT_FLOAT_EQ(settings_->readFloatForKey(c.key), c.real);
        EXPECT_EQ(settings_->readBoolForKey(c.key), c.boolean);
    }
    // keyExists looks in both sources, while keyExistsInUserDefaults leaves out the info
    // dictionary but counts registered defaults.
    EXPECT_TRUE(settings_->keyExists("infoInt"));
    EXPECT_FALSE(settings_->keyExistsInUserDefaults("infoInt"));
    EXPECT_TRUE(settings_->keyExistsInUserDefaults("registeredInt"));
    EXPECT_FALSE(settings_->keyExists("absent"));
}

TEST_F(SettingsTest, ResetFallsBackToTheRegisteredDefault) {
    // The written 99 lies over the registered 7. Resetting takes away the written value only, so 7
    // shows through again instead of 0.
    settings_->writeInteger(99, "registeredInt", false);
    EXPECT_EQ(settings_->readIntegerForKey("registeredInt"), 99);
    settings_->resetForKey("registeredInt", true);
    EXPECT_EQ(settings_->readIntegerForKey("registeredInt"), 7);
}

TEST_F(SettingsTest, GettersWithTheirOwnRules) {
    // With nothing stored the getter supplies 15 itself, not the 0 that a plain integer read of an
    // absent key gives.
    EXPECT_EQ(settings_->pcPingTimeout(), 15u);
    settings_->writeInteger(40, "pcPingTimeout", false);
    EXPECT_EQ(settings_->pcPingTimeout(), 40u);

    // Milliseconds go in and seconds come out, held between 0.01 and 1.0: 5 would be 0.005 and is
    // raised to 0.01, 250 becomes 0.25, and 5000 would be 5.0 and is cut to 1.0.
    struct HoverCase {
        std::int32_t stored;
        double seconds;
    } hover[] = {{0, 0.01}, {5, 0.01}, {250, 0.25}, {1000, 1.0}, {5000, 1.0}};
    for (const auto& c : hover) {
        settings_->writeInteger(c.stored, "videoPlayerPreviewHoverDelayMsecs", false);
        EXPECT_DOUBLE_EQ(settings_->videoPlayerPreviewHoverDelayMsecs(), c.seconds) << c.stored;
    }

    // The setter stores a whole number, so 12.7 is kept as 12. The getter does not round: the
    // registered 90.5 further down comes back in full.
    settings_->setMaxSharableGeneralVideoDuration(12.7f);
    EXPECT_EQ(defaults_->objectForKey("maxSharableGeneralVideoDuration"), Value(12));
    EXPECT_FLOAT_EQ(settings_->maxSharableGeneralVideoDuration(), 12.0f);
    // The stored 12 has to go first, as it would hide the default registered next.
    settings_->resetForKey("maxSharableGeneralVideoDuration", false);
    defaults_->registerDefaults({{"maxSharableGeneralVideoDuration", Value(90.5)}});
    EXPECT_FLOAT_EQ(settings_->maxSharableGeneralVideoDuration(), 90.5f);

    settings_->setPromptForNonWifiTransfers(true);
    // The flag is stored as an integer, not as a boolean, and must still read back as true.
    EXPECT_TRUE(defaults_->objectForKey("promptNonWifiTransfers").type() == Value::Type::Integer);
    EXPECT_TRUE(settings_->promptForNonWifiTransfers());

    // The hub count is limited to 1000, so a stored 5000 is cut. The PC count, with nothing
    // stored, is 3000 and so does not share that limit.
    defaults_->setInteger(5000, "hubDevicesContentFetchItemCount");
    EXPECT_EQ(settings_->hubDevicesContentFetchItemCount(), 1000u);
    EXPECT_EQ(settings_->pcDeviceContentFetchItemCount(), 3000u);

    // The stored key is spelt differently from the getter, so renaming either one must not change
    // the key under which the value is found.
    defaults_->setBool(true, "longPollerEnabled");
    EXPECT_TRUE(settings_->longPollEnabled());
    EXPECT_EQ(settings_->version(), "1.0");
}

TEST_F(SettingsTest, InfiniteBackgroundTaskNeedsLocationAuthorisation) {
    // The stored flag stays true throughout. Only the authorisation status changes, so the getter
    // has to consult it at the time of the call.
    defaults_->setBool(true, "infiniteBackgroundTaskEnabled");
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
    EXPECT_FALSE(settings_->infiniteBackgroundTaskEnabled());
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    EXPECT_TRUE(settings_->infiniteBackgroundTaskEnabled());
}

TEST_F(SettingsTest, NetworkSharingNotifiesAfterTheSetterOnTheCallersQueue) {
    std::vector<std::string> objects;
    // A null queue runs the block on the posting thread, so the check inside it shows that the
    // post itself is made on the main queue.
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        KZApplicationSettingsDidChange, Value(), nullptr, [&](const NSNotification& n) {
            EXPECT_TRUE(DispatchQueue::main()->isCurrent());
            objects.push_back(n.object.stringValue());
        });
    settings_->setNetworkSharingEnabled(true);
    // The setter returns before observers hear of the change, so nothing may have arrived until
    // the run loop turns.
    EXPECT_TRUE(objects.empty());
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !objects.empty(); }));
    EXPECT_EQ(objects, std::vector<std::string>{"networkSharingEnabled"});
    // A write with false as its last argument announces nothing, so the count must still be 1
    // after another pass of the run loop.
    settings_->writeBool(true, "other", false);
    NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
    EXPECT_EQ(objects.size(), 1u);
    // The block refers to a local vector, and the fixture's destructor runs the main loop after
    // that vector is gone, so the observer has to be removed here.
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST_F(SettingsTest, TurningOnWithoutPermissionAsksFirst) {
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
    settings_->setInfiniteBackgroundTaskEnabled(true);
    auto alerts = UIAlertView::visibleAlerts();
    // An assertion that stops the test is needed because the next line indexes the first alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Background Transfers");
    EXPECT_FALSE(defaults_->objectForKey("infiniteBackgroundTaskEnabled"));

    // Declining writes an explicit false instead of leaving the key absent.
    alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());
    EXPECT_EQ(defaults_->objectForKey("infiniteBackgroundTaskEnabled"), Value(false));
}

TEST_F(SettingsTest, ConsentThenAuthorisationTurnsItOn) {
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
    // The reply to the system's permission request is set in advance, since nobody is there to
    // give it during the test.
    defaults_->setInteger(kCLAuthorizationStatusAuthorized, CLAuthorizationAnswerKey);
    settings_->setInfiniteBackgroundTaskEnabled(true);
    UIAlertView::visibleAlerts().at(0)->tapButtonAtIndex(1);
    EXPECT_TRUE(defaults_->boolForKey("userPromptedWithLocationServicesDialog"));
    // The authorisation arrives through the run loop, not within the tap, so the getter is polled
    // until it turns true.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return settings_->infiniteBackgroundTaskEnabled(); }));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(SettingsTest, QuickRefusalIsExplainedAndTurnsItOff) {
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
    settings_->setInfiniteBackgroundTaskEnabled(true);
    UIAlertView::visibleAlerts().at(0)->tapButtonAtIndex(1);
    // Waits for the key to exist, not for a false value: an absent key also reads as false, so
    // such a wait would end at once and prove nothing.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !defaults_->objectForKey("infiniteBackgroundTaskEnabled").isNone(); }));
    EXPECT_FALSE(defaults_->boolForKey("infiniteBackgroundTaskEnabled"));
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Background Transfers Off");
    EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
}

TEST_F(SettingsTest, ActivationCheckTellsOncePerLossOfPermission) {
    defaults_->setBool(true, "userPromptedWithLocationServicesDialog");
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
    settings_->verifyBackgroundTransfersEnabled();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message(), NSLocalizedString("BT_DISABLED_MESSAGE2>=iOS6"));
    UIAlertViewsDismissAll();
    // The permission is still missing, but the loss has been reported, so a second check stays
    // silent.
    settings_->verifyBackgroundTransfersEnabled();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    // Finding the permission restored clears the mark that the user was told, which lets the next
    // loss raise an alert again.
    settings_->verifyBackgroundTransfersEnabled();
    EXPECT_FALSE(defaults_->objectForKey("userWasNotifiedOfLocationDisabled"));
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
    // The message depends on the system version: 5.1 selects the text for systems before iOS 6,
    // where the first alert had the other one.
    defaults_->setObject(Value("5.1"), UIDeviceSystemVersionKey);
    settings_->verifyBackgroundTransfersEnabled();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message(), NSLocalizedString("BT_DISABLED_MESSAGE2<iOS6"));
}

}  // namespace
