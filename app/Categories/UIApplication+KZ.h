#pragma once

#include <memory>

#include "platform/uikit/ui_application.h"

// The status bar's height in either orientation: the smaller side of its frame; 0 without an application.
double statusBarHeight(const std::shared_ptr<UIApplication>& application);

// The status bar's height as it is drawn when shown, whether it is shown now or not: the room a screen keeps
// for a status bar that comes and goes with its controls.
double shownStatusBarHeight(const std::shared_ptr<UIApplication>& application);
