// The message an observer receives with an error: a localised text from the client kit's
// resource bundle when it has one for the code, else the engine's text, else the bundle's
// general fallback filled with the code's readable form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The identifier the client kit's resource bundle carries in its info dictionary.
inline constexpr const char* kClientKitBundleIdentifier = "com.tessolan.vortane.clientkit";

// The folder searched for the bundle: its "*.bundle" subfolders are looked at (default: the
// main bundle's folder; an empty path restores the default).
void SetClientKitBundleSearchFolder(const std::string& folder);

// The message for the code and the engine's error text (null: none), or none.
std::optional<std::string> ClientCreateErrorString(uint32_t ulCode, const char* pszErrorText);
