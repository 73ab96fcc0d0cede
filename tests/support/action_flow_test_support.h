#pragma once

// What the tests of the media action flows share: the shared event tracker's analytics client made
// afresh so its queued events can be read, a recording flow completion, room for the storage checks,
// and readers of the alerts, sheets and banners shown. Link with app_ui_viewcontrollers and mirovo_test_support.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaOptionsViewController.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_test_world.h"
#include "tests/support/tracked_events.h"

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

inline constexpr std::uint64_t kFlowRoomMiB = 1048576;

// Room for the flows' storage checks while it lives: free room on the phone (its readings counted)
// and the cloud's quota and use.
class FlowStorageRoom {
public:
    explicit FlowStorageRoom(ActionTestWorld& world, std::uint64_t phoneFreeMiB = 4096, std::uint64_t cloudMaximumMiB = 1024,
                             std::uint64_t cloudUsedMiB = 10) {
        KZDeviceStorageManager::Environment storage;
        storage.fileSystemFreeSpace = [this, phoneFreeMiB] {
            ++readings;
            return std::optional<std::uint64_t>(phoneFreeMiB * kFlowRoomMiB);
        };
        KZDeviceStorageManager::setEnvironment(storage);
        world.cloud->maximumStorage = cloudMaximumMiB * kFlowRoomMiB;
        world.cloud->usedStorageBytes = cloudUsedMiB * kFlowRoomMiB;
    }
    ~FlowStorageRoom() { KZDeviceStorageManager::setEnvironment({}); }
    FlowStorageRoom(const FlowStorageRoom&) = delete;
    FlowStorageRoom& operator=(const FlowStorageRoom&) = delete;

    int readings = 0;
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

// The shown popover, laid out; null while none is shown.
inline KZPopoverControllerPtr visiblePopover() {
    for (const auto& window : UIApplication::sharedApplication()->windows()) {
        if (window->isHidden()) continue;
        if (auto popover = std::dynamic_pointer_cast<KZPopoverController>(window->rootViewController())) {
            window->layoutIfNeeded();
            return popover;
        }
    }
    return nullptr;
}

// The list of the popover of a shown option picker.
inline std::shared_ptr<KZMediaOptionsViewController> visibleOptionsList() {
    auto popover = visiblePopover();
    if (!popover) return nullptr;
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    return navigation ? std::dynamic_pointer_cast<KZMediaOptionsViewController>(navigation->topViewController()) : nullptr;
}

}  // namespace action_test
