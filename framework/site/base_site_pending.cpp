// Site operations not yet built: geometry changes and deferred tasks, events and focus,
// windows and full screen, damage, clipping and redraw, composition, colour controls and
// capture, and transition driving. Each answers QZR_NOTIMPL (or a neutral value) and changes
// nothing, except that a deferred clip recompute is recorded on the top-level site.
#include "framework/site/base_site.h"

#include "framework/runtime/qz_guids.h"

void CQZBaseSite::ScheduleCallback(int nType, uint32_t /*ulMs*/, bool /*bForce*/)
{
    CQZBaseSite* top = m_pTopLevelSite;
    if (nType == 0)
        top->m_bColorSettingsChanged = true;
    else if (nType == 1)
        top->m_bRecomputeClipPending = true;
    else if (nType == 3)
        top->m_bForceRedrawPending = true;
}

void CQZBaseSite::RecomputeClip() {}
void CQZBaseSite::_RecursiveDamageRect(QZxRect /*rect*/, bool /*bForce*/) {}
void CQZBaseSite::SizeSliders() {}
void CQZBaseSite::RemovePendingTasks() {}
void CQZBaseSite::_EmptyBlenderList() {}
void CQZBaseSite::_EmptyNotifierList() {}

QZRESULT CQZBaseSite::Func() { return QZR_OK; }

QZRESULT CQZBaseSite::SetPosition(QZxPoint /*position*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::GetPosition(QZxPoint& position)
{
    position = m_position;
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetSize(QZxSize /*size*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::GetSize(QZxSize& size)
{
    size = m_size;
    return QZR_OK;
}

QZRESULT CQZBaseSite::EventOccurred(QZxEvent* /*pEvent*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::EnableWindowless(bool /*bEnable*/) { return QZR_OK; }
QZRESULT CQZBaseSite::AttachWindow(QZxWindow* /*pWindow*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::DetachWindow() { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::Create(void* /*pParentWindow*/, uint32_t /*style*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::Destroy() { return QZR_NOTIMPL; }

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

QZRESULT CQZBaseSite::UpdateSiteWindow(QZxWindow* /*pWindow*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetCursor(void* /*pCursor*/, void*& /*pOldCursor*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetStatus(const char* /*pszText*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::EnterFullScreen() { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::ExitFullScreen() { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::TestFullScreen(void* pTestBitmap, const char* pszStatusText)
{
    return _TestFullScreen(pTestBitmap, pszStatusText);
}

bool CQZBaseSite::IsFullScreen() { return m_pParentSite ? m_pParentSite->IsFullScreen() : m_bInFullScreen; }

QZRESULT CQZBaseSite::EnterFullScreenExt(QZxWindow* /*pWindow*/, IQZValues* /*pOptions*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::ExitFullScreenExt() { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::SetBrightness(float /*fBrightness*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetContrast(float /*fContrast*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetSaturation(float /*fSaturation*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetHue(float /*fHue*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetSharpness(float /*fSharpness*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetModeSharpness(uint16_t /*nMode*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::SetPercentage(uint32_t /*ulThousandths*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::SetKeyboardFocus(IQZSiteUser* /*pUser*/) { return QZR_NOTIMPL; }

QZRESULT CQZBaseSite::GetKeyboardFocus(IQZSiteUser*& pUser)
{
    pUser = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT CQZBaseSite::SetStyle(IQZValues* /*pProperties*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::ClearFocus() { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetFocusPolygon(QZxPoint* /*pPoints*/, uint32_t /*ulNumPoints*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetFocusRect(QZxRect* /*pRect*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetFocusEllipse(QZxRect* /*pRect*/) { return QZR_NOTIMPL; }
