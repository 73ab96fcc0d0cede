#pragma once

// Media-server devices in a home of their own with a library of their own, the application active
// and a stand-in Wi-Fi up unless a test says otherwise. Pings and polls wait in a list of delayed
// blocks that the test runs, so time passes only when the test says; the phone's clock is the test's.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZMediaServerDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

class MediaServerDeviceTest : public testing::Test {
protected:
    struct Delayed {
        double seconds;
        std::function<void()> block;
    };

    void SetUp() override {
        DispatchQueue::markMainThread();
        previousInternet_ = KZReachability::internetReachability();
        previousWifi_ = KZReachability::wifiReachability();
        KZReachability::setSharedMonitors(
            standInInternetReachability(),
            standInNetworkReachability(Reachability::Kind::LocalWiFi,
                                       [this] { return wifi ? StandInNetwork::WiFi : StandInNetwork::None; }));
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        library = KZMediaLibrary::init();
        ASSERT_TRUE(library);
    }
    void TearDown() override {
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Inactive);
        for (auto& device : made_) {
            device->setDelayedDispatch([](double, std::function<void()>) {});
            if (device->mediaAPIPoller()) device->mediaAPIPoller()->stopPolling();
        }
        made_.clear();
        KZReachability::setSharedMonitors(previousInternet_, previousWifi_);
    }

    // A device made as discovery makes it, on the test's library, clock and delays.
    template <class Device, class... Arguments>
    std::shared_ptr<Device> makeDevice(Arguments&&... arguments) {
        auto device = KZMediaServerDevice::make<Device>(std::forward<Arguments>(arguments)...);
        adopt(device);
        return device;
    }
    void adopt(const std::shared_ptr<KZMediaServerDevice>& device) {
        configure(*device);
        made_.push_back(device);
    }
    // The test's library, clock and delays for a device the test does not keep.
    void configure(KZMediaServerDevice& device) {
        device.setMediaLibrary(library);
        device.setClock([this] { return now; });
        device.setDelayedDispatch([this](double seconds, std::function<void()> block) {
            delayed.push_back({seconds, std::move(block)});
        });
    }

    // Runs the main queue until everything queued so far (and what that queued) ran.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            bool done = false;
            DispatchQueue::main()->async([&done] { done = true; });
            ASSERT_TRUE(runMainRunLoopUntil([&done] { return done; }));
        }
    }
    // Runs the delayed blocks waiting now (not those they add) and answers their delays.
    std::vector<double> runDelayed() {
        auto waiting = std::move(delayed);
        delayed.clear();
        std::vector<double> seconds;
        for (auto& entry : waiting) {
            seconds.push_back(entry.seconds);
            entry.block();
        }
        settle();
        return seconds;
    }
    void settleLibrary() {
        bool done = false;
        library->importQueue()->async([&done] { DispatchQueue::main()->async([&done] { done = true; }); });
        ASSERT_TRUE(runMainRunLoopUntil([&done] { return done; }));
    }
    // The items of the library held by the device.
    std::size_t itemsOf(const std::string& identifier) {
        NSErrorPtr error;
        auto results = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(identifier, ""), &error);
        return results ? results->size() : 0;
    }

    TemporaryHome home{"media-server-device"};
    std::shared_ptr<KZMediaLibrary> library;
    bool wifi = true;
    NSDate now = NSDate::dateWithTimeIntervalSince1970(1797508800.0);
    std::vector<Delayed> delayed;

private:
    ReachabilityPtr previousInternet_;
    ReachabilityPtr previousWifi_;
    std::vector<std::shared_ptr<KZMediaServerDevice>> made_;
};

// The connect answers a test collects.
// The handler writes into the answers it came from, so only answers that outlive the connect can give one.
struct MediaServerConnectAnswers {
    std::vector<NSErrorPtr> errors;
    KZDevice::ConnectHandler handler() & {
        return [this](const std::shared_ptr<KZDevice>&, const NSErrorPtr& error) { errors.push_back(error); };
    }
};
