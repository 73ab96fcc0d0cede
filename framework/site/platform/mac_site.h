// The site of this device. The picture reaches the screen only through the overlay buffer
// that the platform surface hands to the app's video layer, so almost every windowing hook
// does nothing; the display is fixed at 32 bits per pixel, 480 x 640; the top-level site asks
// its user whether it blits only on events; the extended full-screen requests reach the
// passive watchers.
#pragma once

#include <cstdint>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/site/base_site.h"

class CQZMacSite;

// Forces a redraw of its site when the scheduler runs it.
class MacSiteRedrawCallback final : public IQZCallback {
public:
    explicit MacSiteRedrawCallback(CQZMacSite* pSite) : m_pSite(pSite) {}
    virtual ~MacSiteRedrawCallback() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override;

    // The scheduler handle while the callback is entered; 0 otherwise.
    uint32_t m_ulPendingHandle = 0;

private:
    CQZMacSite* m_pSite;
};

class CQZMacSite : public CQZBaseSite {
public:
    CQZMacSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder);
    ~CQZMacSite() override;

    QZxWindow* GetParentWindow() override { return CQZBaseSite::GetParentWindow(); }

    void _NeedWindowedSite() override {}
    void _AttachWindow() override {}
    void _AttachUser(IQZSiteUser* pUser) override;
    void _DetachWindow() override {}
    void* _Create(void* /*pParentWindow*/, uint32_t /*style*/) override { return nullptr; }
    void _Destroy(QZxWindow* pWindow) override;
    void _SetSize(QZxSize /*size*/) override {}
    void _SetPosition(QZxPoint /*position*/) override {}
    void _DamageRect(QZxRect /*rect*/) override {}
    void _DamageRegion(void* /*pRegion*/) override {}
    bool _ShouldEnterForceRedraw() override { return true; }
    void _ExitForceRedraw() override {}
    void _SendOSUpdateMessage() override {}
    void _ShowSite(bool /*bShow*/) override {}
    bool _AtSystemTime() override { return true; }
    bool _EventOccurred(QZxEvent* /*pEvent*/) override { return false; }
    void _GetDeviceCaps(void* pDevice, uint16_t& nBitsPerPixel, uint16_t& nWidth, uint16_t& nHeight) override;
    void _GetWindowRect(QZxRect* /*pRect*/) override {}
    void _DestroySliders() override {}
    bool _HandleOSEvents(QZxEvent* /*pEvent*/) override { return false; }
    bool _ConvertToQZEvent(QZxEvent* /*pEvent*/) override { return false; }
    void _GenerateOSEvent(QZxEvent* /*pSiteEvent*/, QZxEvent* /*pIncomingEvent*/) override {}
    void _GenerateSetCursorEvent() override {}
    QZRESULT _EnterFullScreen(QZxWindow* /*pWindow*/) override { return QZR_OK; }
    QZRESULT _ExitFullScreen() override { return QZR_OK; }
    QZRESULT _TestFullScreen(void* /*pTestBitmap*/, const char* /*pszStatusText*/) override { return 0; }
    QZRESULT _EnterFullScreenExt(QZxWindow* pWindow, IQZValues* pOptions) override;
    QZRESULT _ExitFullScreenExt() override;
    void _TryCreateXSlider() override {}
    void _SetXSliderValues(long /*lRange*/, long /*lPage*/) override {}
    void _TryCreateYSlider() override {}
    void _SetYSliderValues(long /*lRange*/, long /*lPage*/) override {}
    void _GetSystemSizeOfSliders(long* pWidth, long* pHeight) override;
    bool _IsWindowVisible() override { return true; }
    void _ShowXSlider(bool /*bShow*/) override {}
    void _MoveXSlider(long, long, long, long, bool) override {}
    void _ShowYSlider(bool /*bShow*/) override {}
    void _MoveYSlider(long, long, long, long, bool) override {}
    bool _DoesXSliderExist() override { return false; }
    void* _GetContainingWindow() override;
    void _GetCursorPos(QZxPoint* /*pPoint*/) override {}
    void _MapPointToOSWindow(QZxPoint* /*pPoint*/, void** /*ppWindow*/) override {}
    void* _GetWindowWithCursor() override { return nullptr; }
    void _ReInitPrimarySurface() override {}
    bool _MoveWindow(void*, long, long, long, long, bool) override { return true; }
    bool _UpdateWindow(void* /*pWindow*/) override { return true; }
    bool _ShowWindow(void* /*pWindow*/, long /*nCmdShow*/) override { return true; }
    bool _SetWindowPos(void*, void*, long, long, long, long, long) override { return true; }
    bool _SetWindowRgn(void* /*pWindow*/, stQZRegion* /*pRegion*/, bool /*bRedraw*/) override { return true; }
    void _SetFocus(void* /*pWindow*/) override {}

    MacSiteRedrawCallback* m_pRedrawCallback = nullptr;
    bool m_bBltsOnEventsOnly = false;
    IQZCoreMutex* m_pCoreMutex = nullptr;
    IQZClientEngine* m_pClientEngine = nullptr;
};
