/*
 * Lets the base window find the hit view, then keeps it only within the panel, which is looked up
 * afresh on each call.
 */
#include "app/UI/Notification/KZNotificationWindow.h"

#include "app/UI/Notification/KZNotificationViewController.h"

std::shared_ptr<UIView> KZNotificationWindow::hitTest(const CGPoint& point, UIEvent* event) {
    auto hit = UIWindow::hitTest(point, event);
    auto banner = std::dynamic_pointer_cast<KZNotificationViewController>(rootViewController());
    const UIViewPtr panel = banner ? banner->notificationView() : nullptr;
    return hit && panel && hit->isDescendantOfView(panel.get()) ? hit : nullptr;
}
