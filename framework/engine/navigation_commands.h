// The "command:" URLs with which content controls its player: "command:" (in any case), a
// command name followed by "(", an argument and a closing ")" (the last one in the URL).
#pragma once

#include <string>

#include "framework/runtime/qz_result.h"

enum class NavigationCommand { Seek, Play, Pause, Stop, PreviousClip, NextClip, AdsCookies };

// Whether the URL begins with "command:" (any case).
bool IsNavigationCommand(const char* pszURL);

// For a "command:" URL: QZR_FAIL without a "(" or a ")" after it; QZR_NOTIMPL for a name the
// table does not know; else QZR_OK with the command and the text strictly between the first
// "(" and the last ")".
QZRESULT ParseNavigationCommand(const char* pszURL, NavigationCommand& command, std::string& argument);
