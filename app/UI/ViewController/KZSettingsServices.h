#pragma once

#include <functional>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_view_controller.h"

// The services of neighbouring screens that the account and settings screens call and that this build
// does not have yet: the activity-history reset of the Recent tab and the share dialog's invitation of
// friends. Each is a replaceable operation; the owning screens (and tests) install theirs.
struct KZSettingsServices {
    using ErrorHandler = std::function<void(const NSErrorPtr& error)>;
    // Clears the library's play history up to the date and remembers the date for the signed-in user;
    // by default it answers with an error (nothing is reset).
    static std::function<void(const NSDate& date, ErrorHandler completion)>& resetCloudHistoryWithDate();
    // The share dialog for the share option (32: inviting friends) with no items; none by default
    // (nothing is shown).
    static std::function<UIViewControllerPtr(int shareOption)>& shareViewController();
    // Puts every operation back to its default.
    static void reset();
};
