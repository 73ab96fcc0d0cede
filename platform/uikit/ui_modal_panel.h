#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_view.h"

// How alerts and action sheets look on the screen: over a dimmed screen, an alert is a rounded panel
// in the middle with its title, message and a row (or, past two, a column) of buttons; a sheet is a
// column of buttons along the screen's bottom under its title. The panel's views are the alert's or
// sheet's own subviews; its buttons call back with their index. A popover (the tablet's sheet shown
// from a rectangle) is a narrow column beside its anchor without the cancel button: a tap elsewhere
// cancels it.
enum class UIModalPanelStyle { Alert, Sheet, Popover };

// Fills the panel with its labels and buttons and places it on the main screen; a popover lies below
// the anchor (in screen coordinates), or above it when there is no room below.
void UIModalPanelBuild(UIView& panel, UIModalPanelStyle style, const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons, long cancelIndex, long destructiveIndex,
                       std::function<void(long index)> tapped, const CGRect& anchor = CGRectNull);

// Lays the panels on screen out again as they were built, for the interface as it is now turned.
void UIModalPanelsRelayout();

// A point of the screen in the panel's own coordinates, through its turn.
CGPoint UIModalPanelPointFromScreen(const UIView& panel, const CGPoint& point);

// The alert and the sheets on screen, oldest first: the screen renderer draws them over the windows, and
// the display hands them the pointer while there are any. Of several alerts open only the newest shows;
// the one before it shows again once it is answered.
std::vector<std::shared_ptr<UIView>> UIModalPanelsOnScreen();
