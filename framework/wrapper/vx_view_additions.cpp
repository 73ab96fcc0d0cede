#include "framework/wrapper/vx_view_additions.h"

#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

std::shared_ptr<UIViewController> firstAvailableUIViewController(const UIView& view)
{
    const std::shared_ptr<UIResponder> next = view.nextResponder();
    if (auto controller = std::dynamic_pointer_cast<UIViewController>(next))
        return controller;
    if (auto superview = std::dynamic_pointer_cast<UIView>(next))
        return firstAvailableUIViewController(*superview);
    return nullptr;
}
