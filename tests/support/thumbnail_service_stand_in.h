// A stand-in for the decode pipeline's thumbnail service until the pipeline installs its own: it
// answers 32-bit pictures of a set size whose red channel tells the time asked for (Shade: ten steps
// a second), with a set duration, and records each request. A scope installs it and puts back the
// service it replaced; one scope at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/clientkit/wrapper/thumbnail_service.h"

namespace thumbnail_test {

struct StandInService {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    std::vector<uint32_t> times;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t durationMs = 20000;
    // Requests at these times fail; so does every one at or past the duration.
    std::set<uint32_t> failing;
    // Set: the picture of this time is answered with this time instead.
    uint32_t actualFor = 0, actualTime = 0;
    // Set: a request at this time waits until the test opens the gate.
    uint32_t gateAt = 0;
    bool gateReached = false, gateOpen = false;
};

inline StandInService* g_service = nullptr;

inline uint8_t Shade(uint32_t timeMs)
{
    return static_cast<uint8_t>(timeMs / 1000 * 10);
}

inline QZRESULT AnswerThumbnail(const char* pszPath, uint32_t ulTimeMs, uint8_t** ppPixels, uint32_t* pulWidth,
                         uint32_t* pulHeight, uint32_t* pulBitsPerPixel, uint32_t* pulActualTimeMs,
                         uint32_t* pulDurationMs)
{
    StandInService& s = *g_service;
    std::unique_lock lock(s.mutex);
    s.paths.emplace_back(pszPath);
    s.times.push_back(ulTimeMs);
    s.changed.notify_all();
    if (s.gateAt != 0 && ulTimeMs == s.gateAt) {
        s.gateReached = true;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return s.gateOpen; });
    }
    if (ulTimeMs >= s.durationMs || s.failing.count(ulTimeMs))
        return QZR_FAIL;
    const size_t bytes = static_cast<size_t>(s.width) * s.height * 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    for (size_t i = 0; i < bytes; i += 4) {
        pixels[i] = Shade(ulTimeMs);
        pixels[i + 1] = 100;
        pixels[i + 2] = 200;
        pixels[i + 3] = 0;  // not alpha: the generator does not look at it
    }
    *ppPixels = pixels;
    *pulWidth = s.width;
    *pulHeight = s.height;
    *pulBitsPerPixel = 32;
    *pulActualTimeMs = ulTimeMs == s.actualFor ? s.actualTime : ulTimeMs;
    *pulDurationMs = s.durationMs;
    return QZR_OK;
}

// Installs the stand-in for its lifetime; opens its gate when it ends so no request stays waiting.
class StandInServiceScope {
public:
    StandInServiceScope()
    {
        g_service = &service;
        previous = QZSetThumbnailService(&AnswerThumbnail);
    }
    ~StandInServiceScope()
    {
        openGate();
        QZSetThumbnailService(previous);
    }
    StandInServiceScope(const StandInServiceScope&) = delete;
    StandInServiceScope& operator=(const StandInServiceScope&) = delete;

    void openGate()
    {
        std::lock_guard lock(service.mutex);
        service.gateOpen = true;
        service.changed.notify_all();
    }

    StandInService service;

private:
    QZThumbnailService previous = nullptr;
};

}  // namespace thumbnail_test
