#pragma once

#include <functional>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_view_controller.h"

// The services of screens built above the account and settings screens: the activity-history reset of
// the Recent tab (installed with the content tabs, KZRegisterMainStoryboards) and the share dialog's
// invitation of friends (installed with the sharing screens, KZInstallSharingScreens). Each is a
// replaceable operation, empty until installed; tests install their own.
struct KZSettingsServices {
    using ErrorHandler = std::function<void(const NSErrorPtr& error)>;
    // Clears the library's play history up to the date and remembers the date for the signed-in user.
    static std::function<void(const NSDate& date, ErrorHandler completion)>& resetCloudHistoryWithDate();
    // The share dialog for the share option (32: inviting friends) with no items.
    static std::function<UIViewControllerPtr(int shareOption)>& shareViewController();
    // Empties every operation.
    static void reset();
};
