#pragma once

// What the tests of the media action flows share: the shared event tracker's analytics client made
// afresh so its queued events can be read, a recording flow completion, and readers of the alerts,
// sheets and banners shown. Link with app_ui_viewcontrollers and mirovo_test_support.

#include <string>
#include <vector>

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/analytics_client.h"
#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/action_test_world.h"

namespace action_test {

// The calls a flow completion received.
struct FlowReport {
    struct Call {
        NSErrorPtr error;
        bool cancelled;
    };
    std::vector<Call> calls;
    KZMediaActionUtils::FlowCompletion completion() {
        return [this](const NSErrorPtr& error, bool cancelled) { calls.push_back({error, cancelled}); };
    }
    bool once(bool cancelled) const { return calls.size() == 1 && !calls[0].error && calls[0].cancelled == cancelled; }
};

// The shared tracker with a new analytics client under a test token; its events are read back.
class TrackedEvents {
public:
    TrackedEvents() {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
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

// The titles of the alert's buttons, in index order.
inline std::vector<std::string> buttonTitles(const UIAlertViewPtr& alert) {
    std::vector<std::string> titles;
    for (long i = 0; alert && i < alert->numberOfButtons(); ++i) titles.push_back(alert->buttonTitleAtIndex(i));
    return titles;
}
inline std::vector<std::string> buttonTitles(const UIActionSheetPtr& sheet) {
    std::vector<std::string> titles;
    for (long i = 0; sheet && i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    return titles;
}
inline UIAlertViewPtr newestAlert() {
    auto shown = UIAlertView::visibleAlerts();
    return shown.empty() ? nullptr : shown.back();
}
inline UIActionSheetPtr newestSheet() {
    auto shown = UIActionSheet::visibleActionSheets();
    return shown.empty() ? nullptr : shown.back();
}
inline std::string text(const std::string& key) { return NSLocalizedString(key); }

}  // namespace action_test
