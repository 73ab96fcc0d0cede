#pragma once

// The player screen as its tests drive it: a shown window whose root screen presents the player, the
// scripted engine in the framework's slot (every asset plays through it), a scripted device that
// answers playback requests, the neighbours' seams set to what a test says, and the cast controller's
// notices of a receiver chosen or left.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/scripted_player_engine.h"
#include "tests/support/ui_test_environment.h"

class PlayerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        KZPlayerScreenServices::setShared({});
        assets_.configure = [](media_test::StandInAsset& asset) { asset.accessPipeline = 5; };
        phone_ = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.phone", KZDeviceType_Mobile));
        phone_->setName("Kitchen Phone");
        desktop_ = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.desktop", KZDeviceType_PC));
        desktop_->setName("Study PC");
        root_ = std::make_shared<KZViewController>();
        window_ = UITestEnvironment::showWithRoot(root_);
    }
    void TearDown() override {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        if (screen_) screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        pump([] { return false; }, std::chrono::milliseconds(0));
        screen_.reset();
        KZPlayerScreenServices::setShared({});
    }

    // Runs the main run loop until the condition holds (false when it did not within the time).
    static bool pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return runMainRunLoopUntil(condition, timeout);
    }
    // Steps the run-loop clock in ticks of the given length, running what became due after each.
    static void advance(double seconds, double tick = 0.05) {
        for (double done = 0; done + 1e-9 < seconds; done += tick) UITestEnvironment::advance(tick);
    }

    KZMediaItemPtr makeItem(const std::string& title, const std::string& deviceID = "test.phone", ValueDictionary extra = {}) {
        ValueDictionary properties{{KZMediaItemPropertyTitle, Value(title)},
                                   {KZMediaItemPropertyDeviceID, Value(deviceID)},
                                   {KZMediaItemPropertyPersistentID, Value(title)},
                                   {KZMediaItemPropertyMediaType, Value(0x0100)},
                                   {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://127.0.0.1:1/" + pathOf(title) + ".mp4"))}};
        for (auto& [key, value] : extra) properties[key] = value;
        return KZMediaItem::mediaItemWithProperties(properties);
    }

    static std::string pathOf(std::string title) {
        for (auto& c : title)
            if (c == ' ') c = '-';
        return title;
    }
    // Presents a player screen of the items and waits until its engine was asked to prepare.
    KZVideoPlayerViewControllerPtr open(KZMediaPlayerViewController::Items items, bool resume = false) {
        screen_ = KZVideoPlayerViewController::create(std::move(items));
        screen_->setResumePlaying(resume);
        root_->presentViewController(screen_, false);
        pump([this] { return engine() && engine()->prepareCount > 0; });
        return screen_;
    }
    // The prepared entry becomes ready (duration, playable through) and plays.
    void ready(double duration) {
        engine()->becomeReady(duration);
        pump([this] { return engine()->state == KZMediaPlaybackStatePlaying; }, std::chrono::milliseconds(500));
    }
    // What the cast controller posts when the receiver changes (none: casting stops); a negative old
    // position is left out, as the controller does when nothing was cast.
    static void selectReceiver(const NSObjectPtr& receiver, double oldStreamPosition = -1) {
        ValueDictionary will;
        if (receiver) will[KZChromeCastSelectedDeviceKey] = Value(receiver);
        if (oldStreamPosition >= 0) will[KZChromeCastOldStreamPositionKey] = Value(oldStreamPosition);
        auto& center = NSNotificationCenter::defaultCenter();
        center.postNotificationName(KZChromeCastSelectedDeviceWillChangeNotification, Value(), will);
        center.postNotificationName(KZChromeCastSelectedDeviceDidChangeNotification, Value(),
                                    {{KZChromeCastSelectedDeviceKey, receiver ? Value(receiver) : Value::null()}});
    }
    // Waits until the switch prepared the entry again on a fresh engine.
    bool preparedAgain(const ScriptedPlayerEngine* before) {
        return pump([&] { return engine() && engine().get() != before && engine()->prepareCount == 1; });
    }
    std::shared_ptr<ScriptedPlayerEngine> engine() const { return engines_.engine(); }
    bool isPresented() const { return screen_ && root_->presentedViewController() == screen_; }
    static UIAlertViewPtr topAlert() {
        auto alerts = UIAlertView::visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    UITestEnvironment environment_{"player-screen"};
    ScriptedPlayerEngine::Installation engines_{KZMediaPlayerEngineSlot::Vortane};
    media_test::AssetFactoryInstallation assets_;
    media_test::DeviceRegistration devices_;
    std::shared_ptr<media_test::ScriptedDevice> phone_;    // another phone: a stall makes the screen nudge it
    std::shared_ptr<media_test::ScriptedDevice> desktop_;  // a desktop server's library
    std::shared_ptr<KZViewController> root_;
    UIWindowPtr window_;
    KZVideoPlayerViewControllerPtr screen_;
    const NSObjectPtr receiver_ = std::make_shared<NSObject>();  // a cast receiver as the screen sees one
};
