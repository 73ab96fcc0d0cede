// Site operations not yet built: damage, clipping and redraw, composition, colour controls and
// capture, and transition driving. Each answers QZR_NOTIMPL (or a neutral value) and changes
// nothing.
#include "framework/site/base_site.h"

#include "framework/runtime/qz_guids.h"

void CQZBaseSite::RecomputeClip() {}
void CQZBaseSite::_RecursiveDamageRect(QZxRect /*rect*/, bool /*bForce*/) {}
void CQZBaseSite::_ForceRedrawAll() {}
void CQZBaseSite::_EmptyBlenderList() {}
void CQZBaseSite::_EmptyNotifierList() {}

QZRESULT CQZBaseSite::DamageRect(QZxRect /*rect*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::DamageRegion(QZxRegion* /*pRegion*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::ForceRedraw() { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::GetVideoSurface(IQZVideoSurface*& pSurface)
{
    pSurface = nullptr;
    if (!m_pVideoSurface)
        return QZR_FAIL;
    return m_pVideoSurface->QueryInterface(IID_IQZVideoSurface, reinterpret_cast<void**>(&pSurface));
}

QZRESULT CQZBaseSite::SetClipRect(QZxRect* /*pRect*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SendSubRectMessages(bool /*bSend*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SubRectDamageRegion(QZxRegion* /*pRegion*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::GetSubRectVideoSurface(IQZSubRectVideoSurface*& pSurface)
{
    pSurface = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT CQZBaseSite::CanCapture(int& bCan)
{
    bCan = 0;
    return QZR_NOTIMPL;
}

QZRESULT CQZBaseSite::Capture(IQZSiteCaptureResponse* /*pResponse*/, IQZBuffer* /*pBuffer*/, QZxSize* /*pSize*/,
                              long /*lFormat*/)
{
    return QZR_NOTIMPL;
}

QZRESULT CQZBaseSite::LockComposition() { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::UnlockComposition() { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::BltComposition() { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetCompositionMode(bool /*bEnable*/) { return QZR_NOTIMPL; }
bool CQZBaseSite::IsCompositionLocked() { return m_pTopLevelSite->m_bCompositionLocked; }
bool CQZBaseSite::IsCompositionMode() { return m_pTopLevelSite->m_bCompositionMode; }

QZRESULT CQZBaseSite::SetBrightness(float /*fBrightness*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetContrast(float /*fContrast*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetSaturation(float /*fSaturation*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetHue(float /*fHue*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetSharpness(float /*fSharpness*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetModeSharpness(uint16_t /*nMode*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::SetPercentage(uint32_t /*ulThousandths*/) { return QZR_NOTIMPL; }
