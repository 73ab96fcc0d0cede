// The surfaces the platform binding makes until the platform surfaces are built: a video
// surface that keeps every frame, header and rectangle its Blt is given and counts the
// blitter locks, and an inert root surface.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_ref_count.h"
#include "framework/site/base_root_surface.h"
#include "framework/site/base_surface.h"

class StandInSurface final : public CBaseSurface {
public:
    struct BltRecord {
        uint8_t* data;
        QZBitmapInfoHeader header;
        QZxRect dst;
        QZxRect src;
    };

    StandInSurface(IUnknown* pContext, CQZBaseSite* pSite) : m_pContext(pContext), m_pSite(pSite) {}
    ~StandInSurface() override = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) override;
    QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* /*pHeader*/) override { return QZR_NOTIMPL; }
    QZRESULT OptimizedBlt(uint8_t* /*pData*/, QZxRect& /*dst*/, QZxRect& /*src*/) override { return QZR_NOTIMPL; }
    QZRESULT EndOptimizedBlt() override { return QZR_NOTIMPL; }
    QZRESULT GetOptimizedFormat(uint32_t& /*ulFourCC*/) override { return QZR_NOTIMPL; }
    QZRESULT GetPreferredFormat(uint32_t& /*ulFourCC*/) override { return QZR_NOTIMPL; }

    void _LockBlitter() override { ++m_nLocks; }
    void _UnlockBlitter() override { ++m_nUnlocks; }

    const std::vector<BltRecord>& Blts() const { return m_blts; }
    int Locks() const { return m_nLocks; }
    int Unlocks() const { return m_nUnlocks; }
    IUnknown* Context() const { return m_pContext; }
    CQZBaseSite* Site() const { return m_pSite; }

private:
    // Neither is referenced: the site owns the surface.
    IUnknown* m_pContext;
    CQZBaseSite* m_pSite;
    std::vector<BltRecord> m_blts;
    int m_nLocks = 0;
    int m_nUnlocks = 0;
};

class StandInRootSurface final : public CBaseRootSurface {
public:
    ~StandInRootSurface() override = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
};
