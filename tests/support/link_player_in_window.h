#pragma once

#include <memory>

#include "app/Categories/UIViewController+KZ.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"
#include "platform/uikit/ui_window.h"

// The shared-link resolver that the installed player screens (KZInstallPlayerScreens) show for a link
// on the top screen of the window, if any.
inline std::shared_ptr<KZMediaPlayerSharedURLResolverViewController> linkPlayerInWindow(const UIWindowPtr& window) {
    auto root = window ? window->rootViewController() : nullptr;
    return KZMediaPlayerViewController::sharedURLResolverViewControllerAsChildInViewController(
        root ? topPresentedViewController(root) : nullptr);
}

// Closes the player of the window as the app does; the flow manager hears of it through its dismissal.
inline void closeLinkPlayerInWindow(const UIWindowPtr& window) {
    KZMediaPlayerViewController::dismissCurrentPresentedPlayerViewControllerInWindow(window, false, nullptr);
}
