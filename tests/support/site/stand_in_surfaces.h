// Recording surfaces for the site tests, which the platform binding makes in place of this
// device's surfaces while UseStandInSurfaces is set (it installs their makers): a video surface that keeps every frame,
// header and rectangle its Blt is given, counts the blitter locks and keeps the site calls it
// gets (moves, overlay links), and a root surface that counts the calls it gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_ref_count.h"
#include "framework/site/base_root_surface.h"
#include "framework/site/base_surface.h"
#include "framework/site/platform/mac_surface.h"

// Until set otherwise, the binding makes this device's surfaces.
void UseStandInSurfaces(bool bUse);
bool UsingStandInSurfaces();

class StandInSurface final : public CMacSurface {
public:
    struct BltRecord {
        uint8_t* data;
        QZBitmapInfoHeader header;
        QZxRect dst;
        QZxRect src;
    };

    StandInSurface(IUnknown* pContext, CQZBaseSite* pSite) : CMacSurface(pContext, pSite) {}
    ~StandInSurface() override = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;

    QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) override;
    QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* /*pHeader*/) override { return QZR_NOTIMPL; }
    QZRESULT OptimizedBlt(uint8_t* /*pData*/, QZxRect& /*dst*/, QZxRect& /*src*/) override { return QZR_NOTIMPL; }
    QZRESULT EndOptimizedBlt() override { return QZR_NOTIMPL; }
    QZRESULT GetOptimizedFormat(uint32_t& /*ulFourCC*/) override { return QZR_NOTIMPL; }
    QZRESULT GetPreferredFormat(uint32_t& /*ulFourCC*/) override { return QZR_NOTIMPL; }

    void _LockBlitter() override { ++m_nLocks; }
    void _UnlockBlitter() override { ++m_nUnlocks; }

    void UpdateDestRect(int x, int y) override { m_calls.push_back("UpdateDestRect " + std::to_string(x) + " " + std::to_string(y)); }
    void FillColorKey() override { m_calls.push_back("FillColorKey"); }
    void LinkOverlay(CQZBaseSite* pSite) override { m_linkedTo.push_back(pSite); }
    void AddLinkedSite(CQZBaseSite* pSite) override { m_linkedSites.push_back(pSite); }
    bool IsOverlayShown() override { return m_bOverlayShown; }
    bool IsPixelTransparent(QZxPoint /*point*/, int /*nThreshold*/) override { return m_bTransparent; }
    void DestroySurfaces() override { m_calls.push_back("DestroySurfaces"); }
    void ReInitSurfaces() override { m_calls.push_back("ReInitSurfaces"); }
    void UpdateBltStats(QZxRect* pLastBlt) override
    {
        m_calls.push_back("UpdateBltStats " + std::to_string(pLastBlt->left) + " " + std::to_string(pLastBlt->top) +
                          " " + std::to_string(pLastBlt->right) + " " + std::to_string(pLastBlt->bottom));
    }
    void _RemoveYUVImageLists() override { m_calls.push_back("RemoveYUVImageLists"); }

    const std::vector<BltRecord>& Blts() const { return m_blts; }
    int Locks() const { return m_nLocks; }
    int Unlocks() const { return m_nUnlocks; }
    IUnknown* Context() const { return m_pContext; }
    CQZBaseSite* Site() const { return m_pSite; }

    // What the site called, in order; the sites given to LinkOverlay and AddLinkedSite.
    std::vector<std::string> m_calls;
    std::vector<CQZBaseSite*> m_linkedTo;
    std::vector<CQZBaseSite*> m_linkedSites;
    // Answers of IsOverlayShown and IsPixelTransparent.
    bool m_bOverlayShown = false;
    bool m_bTransparent = false;

private:
    std::vector<BltRecord> m_blts;
    int m_nLocks = 0;
    int m_nUnlocks = 0;
};

// Composes nothing: it has no buffer, scratch or screen, and it does not hold the site.
class StandInRootSurface final : public CBaseRootSurface {
public:
    StandInRootSurface(IUnknown* pContext, CQZBaseSite* pSite) : CBaseRootSurface(pContext, pSite) {}
    ~StandInRootSurface() override = default;

    void _FillBorders() override { m_calls.push_back("FillBorders"); }
    void CheckDisplay() override { m_calls.push_back("CheckDisplay"); }
    void _BltFromScratchToComposition() override {}
    void _DebugBlt() override {}
    void _GetYUVScratchWidthHeight(unsigned long* pWidth, unsigned long* pHeight) override
    {
        *pWidth = 0;
        *pHeight = 0;
    }
    void _CreateYUVScratchSurface(unsigned long /*width*/, unsigned long /*height*/) override {}
    void _GetYUVScratchSurfacePointer(uint8_t** ppPixels, long* pPitch) override
    {
        *ppPixels = nullptr;
        *pPitch = 0;
    }
    void CreateScratchSurface() override {}
    void ScratchLock() override {}
    void ScratchUnlock() override {}
    QZRESULT _MinimalUnlock(QZxWindow* /*pWindow*/) override { return QZR_OK; }
    int _LockComposition(uint8_t** ppBuffer, long* pPitch) override
    {
        *ppBuffer = nullptr;
        *pPitch = 0;
        return -1;
    }
    int _CreateCompositionSurface() override
    {
        m_calls.push_back("CreateCompositionSurface");
        return -1;
    }
    int _DestroyCompositionSurface() override
    {
        m_calls.push_back("DestroyCompositionSurface");
        return 0;
    }

    std::vector<std::string> m_calls;
};
