#pragma once

#include <string>

// The embedded player page as the web player's tests play it: the filled values are readable and the
// three script answers are variables the test sets.
inline const char* const kWebPlayerTestPage =
    "<html><body style='margin:0;background:#203040'><script>"
    "var wmpFilled = {vid: '$$VID$$', start: '$$START$$', phone: '$$PHONE$$', width: '$$WIDTH$$', height: '$$HEIGHT$$'};"
    "var wmpDuration = ''; var wmpTime = ''; var wmpStart = '';"
    "function wmp_getDuration() { return wmpDuration; }"
    "function wmp_getCurrentTime() { return wmpTime; }"
    "function wmp_getPlaybackStartTime() { return wmpStart; }"
    "</script></body></html>";

// The script that makes the page report its length, where it is and how many seconds ago it started.
inline std::string webPlayerTestPageReports(double duration, double position, double startedSecondsAgo) {
    return "wmpDuration = '" + std::to_string(duration) + "'; wmpTime = '" + std::to_string(position) +
           "'; wmpStart = String(Date.now() / 1000 - " + std::to_string(startedSecondsAgo) + "); ''";
}
