// A platform site for tests that records its platform hooks and the tree's damage, clip and
// redraw calls, may answer that it is not at system time, and reports a 640 x 480 display.
#pragma once

#include <string>
#include <vector>

#include "framework/site/platform/mac_site.h"

namespace site_test {

class RecordingPlatformSite final : public CQZMacSite {
public:
    using CQZMacSite::CQZMacSite;

    bool _AtSystemTime() override { return atSystemTime; }
    void _GetDeviceCaps(void* /*pDevice*/, uint16_t& nBitsPerPixel, uint16_t& nWidth, uint16_t& nHeight) override
    {
        nBitsPerPixel = 32;
        nWidth = 640;
        nHeight = 480;
    }
    void _SetSize(QZxSize size) override { Log("SetSize", size.cx, size.cy); }
    void _SetPosition(QZxPoint point) override { Log("SetPosition", point.x, point.y); }
    bool _MoveWindow(void* /*pWindow*/, long x, long y, long width, long height, bool /*bRepaint*/) override
    {
        Log("MoveWindow", x, y, width, height);
        return true;
    }
    bool _SetWindowRgn(void* /*pWindow*/, stQZRegion* pRegion, bool /*bRedraw*/) override
    {
        Log("SetWindowRgn", pRegion ? pRegion->count : -1);
        return true;
    }
    void _SetFocus(void* /*pWindow*/) override { log.push_back("SetFocus"); }
    void* _Create(void* /*pParentWindow*/, uint32_t /*style*/) override { return createdHandle; }
    void _Destroy(QZxWindow* pWindow) override { log.push_back(pWindow->window == createdHandle ? "Destroy own" : "Destroy"); }
    void _SetXSliderValues(long lRange, long lPage) override { Log("SetXSliderValues", lRange, lPage); }
    bool _IsWindowVisible() override { return windowVisible; }
    void _MoveXSlider(long x, long y, long width, long height, bool /*bRepaint*/) override
    {
        Log("MoveXSlider", x, y, width, height);
    }
    void _MoveYSlider(long x, long y, long width, long height, bool /*bRepaint*/) override
    {
        Log("MoveYSlider", x, y, width, height);
    }
    void RecomputeClip() override { log.push_back("RecomputeClip"); }
    void _RecursiveDamageRect(QZxRect rect, bool /*bForce*/) override
    {
        Log("Damage", rect.left, rect.top, rect.right, rect.bottom);
    }
    void _ForceRedrawAll() override { log.push_back("ForceRedrawAll"); }
    QZRESULT Func() override
    {
        ++runs;
        return CQZMacSite::Func();
    }

    bool atSystemTime = true;
    bool windowVisible = true;
    // The handle of the window _Create makes; null makes none.
    void* createdHandle = nullptr;
    int runs = 0;
    std::vector<std::string> log;

private:
    template <class... Numbers>
    void Log(const char* what, Numbers... numbers)
    {
        std::string line = what;
        ((line += " " + std::to_string(numbers)), ...);
        log.push_back(line);
    }
};

}  // namespace site_test
