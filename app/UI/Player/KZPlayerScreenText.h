#pragma once

#include <string>

// The message the player screen shows while it waits for media.
inline constexpr const char* KZPlayerBufferingMessageKey = "MP_BUFFERING_PLAYBACK";

// A localised format with one "%@" filled with the text (appended when the format has none).
inline std::string KZPlayerFormatWithText(const std::string& format, const std::string& text) {
    std::string result = format;
    const auto at = result.find("%@");
    if (at != std::string::npos) result.replace(at, 2, text);
    else result += " " + text;
    return result;
}
