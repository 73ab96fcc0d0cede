#pragma once

#include <memory>

#include "platform/uikit/ui_view_controller.h"

// The last screen reached by following parents from this one (this one without a parent).
UIViewControllerPtr topParentViewController(const UIViewControllerPtr& controller);
// The last screen reached by following presented screens from this one (this one when it presents none).
UIViewControllerPtr topPresentedViewController(const UIViewControllerPtr& controller);
