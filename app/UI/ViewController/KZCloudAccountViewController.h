#pragma once

#include <functional>

#include "platform/uikit/ui_view_controller.h"

// Results of the cloud sign-in and account-creation screen.
enum KZCloudAccountResult : int {
    KZCloudAccountResultSignedIn = 1,
    KZCloudAccountResultSignedOut = 2,
    KZCloudAccountResultAccountCreated = 3,
    KZCloudAccountResultCancelled = 4,
};

// The cloud sign-in (context 0) and account-creation (context 2) screen, as the action prompts open
// it: the screen reports its result once and dismisses itself. The account screens install the maker
// of the screen; until they do there is none.
class KZCloudAccountViewController {
public:
    using Completion = std::function<void(int result)>;
    using Maker = std::function<UIViewControllerPtr(int context, Completion completion)>;

    // The screen, or null when no maker is installed.
    static UIViewControllerPtr cloudAccountViewControllerWithContext(int context, Completion completion);
    // An empty maker removes it.
    static void setScreenMaker(Maker maker);
};
