#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/analytics_client.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_reachability.h"

// A device of the shared registry, registered on first use.
inline KZDevicePtr registeredDevice(const std::string& identifier, unsigned type) {
    auto manager = KZDeviceManager::deviceManager();
    if (auto existing = manager->deviceForIdentifier(identifier)) return existing;
    auto device = type == KZDeviceType_Cloud ? std::make_shared<KZCloudDevice>(identifier)
                                            : std::make_shared<KZDevice>(identifier, type);
    registerTestDevice(manager, device);
    return device;
}

// A detached item of a device; its global id is "g-" and the persistent id unless given.
inline KZMediaItemPtr testItem(const std::string& pid, const std::string& deviceId, ValueDictionary more = {}) {
    more[KZMediaItemPropertyPersistentID] = Value(pid);
    more[KZMediaItemPropertyDeviceID] = Value(deviceId);
    if (!more.count(KZMediaItemPropertyGlobalPersistentID)) more[KZMediaItemPropertyGlobalPersistentID] = Value("g-" + pid);
    return KZMediaItem::mediaItemWithProperties(more);
}

// An analytics client that keeps what it is given (no endpoint is set, so nothing is sent) and counts
// the flushes asked of it.
class RecordingAnalyticsClient : public AnalyticsClient {
public:
    explicit RecordingAnalyticsClient(std::string token) : AnalyticsClient(token, 0), token(std::move(token)) {}
    void flush() override {
        ++flushes;
        AnalyticsClient::flush();
    }
    const std::string token;
    std::atomic<int> flushes{0};
};

// A tracker on a stepped clock and a serial event queue, with a recording client and a switchable
// internet connection. The cloud environment is "test" and its token is set unless a test says otherwise.
class TrackerTest : public testing::Test {
protected:
    void SetUp() override {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
        defaults->setObject(Value("test-token"), KZEventTrackerTokenKey);
        defaults->removeObjectForKey(KZEventTrackerPersistentDataKey);
        defaults->removeObjectForKey(KZEventTrackerProductionTokenKey);
        defaults->removeObjectForKey(AnalyticsClientEndpointKey);
        for (const char* token : {"test-token", "production-token"}) std::filesystem::remove(AnalyticsClient::archivePathForToken(token));
    }
    void TearDown() override {
        if (tracker_) tracker_.reset();
    }

    KZEventTracker::Environment environment() {
        KZEventTracker::Environment environment;
        environment.makeAnalyticsClient = [this](const std::string& token) {
            client_ = std::make_shared<RecordingAnalyticsClient>(token);
            return client_;
        };
        environment.analyticsQueue = queue_;
        environment.clock = clock_;
        environment.internetReachability = standInInternetReachability([online = online_] { return online->load(); });
        environment.selectedChromeCastDeviceID = [this] { return castReceiver_; };
        return environment;
    }
    // A new tracker on a clock of its own; the one before goes.
    std::shared_ptr<KZEventTracker> makeTracker() {
        tracker_.reset();
        clock_ = std::make_shared<KZSteppedImporterClock>();
        tracker_ = KZEventTracker::trackerWithEnvironment(environment());
        return tracker_;
    }
    // The events handed to the client so far.
    std::vector<ValueDictionary> events() {
        queue_->sync([] {});
        return client_ ? client_->queuedEvents() : std::vector<ValueDictionary>{};
    }
    ValueDictionary lastProperties() {
        auto all = events();
        EXPECT_FALSE(all.empty());
        return all.empty() ? ValueDictionary{} : *all.back().at("properties").asDictionary();
    }
    std::vector<std::string> eventNames() {
        std::vector<std::string> names;
        for (const auto& event : events()) names.push_back(event.at("event").stringValue());
        return names;
    }

    DispatchQueuePtr queue_ = DispatchQueue::create("test.analytics");
    std::shared_ptr<KZSteppedImporterClock> clock_ = std::make_shared<KZSteppedImporterClock>();
    std::shared_ptr<std::atomic<bool>> online_ = std::make_shared<std::atomic<bool>>(true);
    std::optional<std::string> castReceiver_;
    std::shared_ptr<RecordingAnalyticsClient> client_;
    std::shared_ptr<KZEventTracker> tracker_;
};
