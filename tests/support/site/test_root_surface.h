// A root surface for tests: a real RGB32 composition buffer made at the site's size, an I420
// scratch picture, and a screen that records every rectangle pushed to it (one by one through
// _MinimalBlt, and the drawn area at each unlock) while the buffer stays readable.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/site/base_root_surface.h"

namespace site_test {

class TestRootSurface final : public CBaseRootSurface {
public:
    using CBaseRootSurface::CBaseRootSurface;
    ~TestRootSurface() override = default;

    void _BltFromScratchToComposition() override {}
    void _DebugBlt() override {}
    void _GetYUVScratchWidthHeight(unsigned long* pWidth, unsigned long* pHeight) override
    {
        *pWidth = scratchWidth;
        *pHeight = scratchHeight;
    }
    void _CreateYUVScratchSurface(unsigned long width, unsigned long height) override
    {
        ++scratchCreations;
        if (!scratchAvailable)
            return;
        scratchWidth = width;
        scratchHeight = height;
        // I420: a full-size luma plane and two quarter-size chroma planes, rounded up.
        scratch.assign(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2), 0);
    }
    void _GetYUVScratchSurfacePointer(uint8_t** ppPixels, long* pPitch) override
    {
        *ppPixels = scratch.empty() ? nullptr : scratch.data();
        *pPitch = static_cast<long>(scratchWidth);
    }
    void CreateScratchSurface() override {}
    void ScratchLock() override {}
    void ScratchUnlock() override {}
    QZRESULT _MinimalUnlock(QZxWindow* /*pWindow*/) override
    {
        unlocks.push_back(m_rcBounds);
        return QZR_OK;
    }
    int _LockComposition(uint8_t** ppBuffer, long* pPitch) override
    {
        if (failLock || buffer.empty())
            return -1;
        *ppBuffer = reinterpret_cast<uint8_t*>(buffer.data());
        *pPitch = static_cast<long>(m_nCompositionWidth) * 4;
        return 0;
    }
    int _CreateCompositionSurface() override
    {
        ++bufferCreations;
        m_nCompositionWidth = m_nSiteWidth;
        m_nCompositionHeight = m_nSiteHeight;
        m_nCompositionCID = CID_RGB32;
        buffer.assign(static_cast<size_t>(m_nCompositionWidth) * static_cast<size_t>(m_nCompositionHeight), 0);
        m_bCompositionEnabled = true;
        return 0;
    }
    int _DestroyCompositionSurface() override
    {
        buffer.clear();
        m_bCompositionEnabled = false;
        m_nCompositionWidth = 0;
        m_nCompositionHeight = 0;
        return 0;
    }
    void _MinimalBlt(QZxRect& rect) override { pushed.push_back(rect); }

    // The buffer's pixel at (x, y), rows from the top.
    uint32_t Pixel(int x, int y) const { return buffer[static_cast<size_t>(y) * m_nCompositionWidth + x]; }

    std::vector<uint32_t> buffer;
    std::vector<uint8_t> scratch;
    unsigned long scratchWidth = 0;
    unsigned long scratchHeight = 0;
    int bufferCreations = 0;
    int scratchCreations = 0;
    bool failLock = false;
    bool scratchAvailable = true;
    // Rectangles pushed one by one, and the drawn area at each unlock.
    std::vector<QZxRect> pushed;
    std::vector<QZxRect> unlocks;
};

}  // namespace site_test
