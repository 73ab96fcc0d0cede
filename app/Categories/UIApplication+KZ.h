#pragma once

#include <memory>

#include "platform/uikit/ui_application.h"

// The status bar's height in either orientation: the smaller side of its frame; 0 without an application.
double statusBarHeight(const std::shared_ptr<UIApplication>& application);
