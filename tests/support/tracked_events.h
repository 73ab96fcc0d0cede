#pragma once

// The analytics events the shared event tracker hands to its client, read back by tests.

#include <string>
#include <vector>

#include "app/EventTracking/KZEventTracker.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/services/analytics_client.h"

namespace action_test {

// The shared tracker with a new analytics client under a test token; its events are read back.
class TrackedEvents {
public:
    // Test: a test cloud environment of its own. AsSet: the environment the fixture chose stays, and the
    // token stands under the production key too.
    enum class CloudEnvironment { Test, AsSet };
    explicit TrackedEvents(CloudEnvironment environment = CloudEnvironment::Test) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (environment == CloudEnvironment::Test) {
            defaults->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
        } else {
            defaults->setObject(Value("flow-test-token"), KZEventTrackerProductionTokenKey);
        }
        defaults->setObject(Value("flow-test-token"), KZEventTrackerTokenKey);
        defaults->removeObjectForKey(AnalyticsClientEndpointKey);
        KZEventTracker::sharedTracker()->updateAnalyticsProjectFromAppSettings();
    }
    // The names and properties of the events given to the client so far.
    std::vector<ValueDictionary> events() const {
        auto client = KZEventTracker::sharedTracker()->analytics();
        return client ? client->queuedEvents() : std::vector<ValueDictionary>{};
    }
    std::vector<ValueDictionary> eventsNamed(const std::string& name) const {
        std::vector<ValueDictionary> found;
        for (const auto& event : events()) {
            auto it = event.find("event");
            if (it != event.end() && it->second.stringValue() == name) {
                auto properties = event.find("properties");
                found.push_back(properties != event.end() && properties->second.isDictionary() ? *properties->second.asDictionary()
                                                                                              : ValueDictionary{});
            }
        }
        return found;
    }
};

}  // namespace action_test
