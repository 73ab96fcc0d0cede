// The platform-independent site: one rectangle of a window tree that one user draws into
// through the site's video surface. It answers every site face, keeps its user, its watcher
// and its passive watchers, its children in z-order, and the transition parameters of its
// shape; contact with the windowing system goes through the underscore hooks that the
// platform site supplies.
//
// Threads: every operation runs on the engine thread. The tree lock is the top-level site's
// recursive mutex; the tree, z-order and visibility operations take it.
//
// Operations whose names are listed under "not yet built" below answer QZR_NOTIMPL (or a
// neutral value) and change nothing: geometry and deferred tasks, events and focus, windows
// and full screen, damage and clipping, composition, colour controls and capture, and
// transition driving.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/engine/client_engine_interfaces.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"
#include "framework/site/base_root_surface.h"
#include "framework/site/base_site_callback.h"
#include "framework/site/base_surface.h"
#include "framework/site/color_func_access.h"
#include "framework/site/region.h"
#include "framework/site/site_faces.h"
#include "framework/site/transition_table.h"

class CQZSiteStatusText;
class ScrollSiteCallback;

// The identity of an aggregatable site: the operations that never delegate.
class SiteNonDelegatingUnknown {
public:
    virtual QZRESULT SiteNonDelegatingQueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t SiteNonDelegatingAddRef() = 0;
    virtual uint32_t SiteNonDelegatingRelease() = 0;

protected:
    ~SiteNonDelegatingUnknown() = default;
};

// The focus outline: a rectangle (also for an ellipse) or an owned array of points.
union QZFocusShape {
    QZxRect rect;
    struct {
        QZxPoint* points;
        uint32_t count;
    } polygon;
};

// Transition parameters are kept within these bounds.
inline constexpr int32_t kSiteTransitionMinRepeat = 1;
inline constexpr int32_t kSiteTransitionMaxRepeat = 64;
inline constexpr int32_t kSiteTransitionMaxBorderWidth = 255;

class CQZBaseSite : public SiteNonDelegatingUnknown,
                    public IQZSite2,
                    public IQZSite3,
                    public IQZSiteTreeNavigation,
                    public IQZSiteWindowed,
                    public IQZSiteWindowless2,
                    public IQZSiteCapture,
                    public IQZCallback,
                    public IQZStatusMessage,
                    public IQZSiteFullScreen,
                    public IQZSiteFullScreenExt,
                    public IQZVideoControl,
                    public IQZInterruptSafe,
                    public IQZSiteTransition,
                    public IQZSiteComposition,
                    public IQZKeyBoardFocus,
                    public IQZDrawFocus,
                    public IQZSubRectSite,
                    public RARIdizirIziruridovodi,
                    public CQZBaseCountingObject {
public:
    // Makes the platform site (count 0); the platform binding defines it.
    static CQZBaseSite* CreateSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder);

    CQZBaseSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder);
    CQZBaseSite(const CQZBaseSite&) = delete;
    CQZBaseSite& operator=(const CQZBaseSite&) = delete;
    ~CQZBaseSite() override;

    QZRESULT SiteNonDelegatingQueryInterface(const GUID& iid, void** out) override;
    uint32_t SiteNonDelegatingAddRef() override;
    uint32_t SiteNonDelegatingRelease() override;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // The site as IQZSite, without a reference.
    IQZSite* AsSite() { return static_cast<IQZSubRectSite*>(this); }

    // IQZSiteWindowless2 (events: not yet built).
    QZRESULT EventOccurred(QZxEvent* pEvent) override;
    QZxWindow* GetParentWindow() override;
    QZRESULT EnableWindowless(bool bEnable) override;

    // IQZSiteWindowed (not yet built, but GetWindow).
    QZRESULT AttachWindow(QZxWindow* pWindow) override;
    QZRESULT DetachWindow() override;
    QZRESULT Create(void* pParentWindow, uint32_t style) override;
    QZRESULT Destroy() override;
    QZxWindow* GetWindow() override;

    // Users and watchers.
    QZRESULT AttachUser(IQZSiteUser* pUser) override;
    QZRESULT DetachUser() override;
    QZRESULT GetUser(IQZSiteUser*& pUser) override;
    QZRESULT AttachWatcher(IQZSiteWatcher* pWatcher) override;
    QZRESULT DetachWatcher() override;
    QZRESULT AddPassiveSiteWatcher(IQZPassiveSiteWatcher* pWatcher) override;
    QZRESULT RemovePassiveSiteWatcher(IQZPassiveSiteWatcher* pWatcher) override;

    // The tree.
    QZRESULT CreateChild(IQZSite*& pChild) override;
    QZRESULT CreateChild(int bWindowless, IQZSite*& pChild) override;
    QZRESULT DestroyChild(IQZSite* pChild) override;
    uint32_t GetNumberOfChildSites() override;
    QZRESULT GetNthChildSite(unsigned long n, IQZSite*& pChild) override;
    QZRESULT GetParentSite(IQZSite*& pParent) override;
    CQZBaseSite* GetTopLevelSite();
    CQZBaseSite* GetContainingCQZBaseSite();
    QZRESULT SetZOrder(int32_t lZOrder) override;
    QZRESULT GetZOrder(int32_t& lZOrder) override;
    QZRESULT MoveSiteToTop() override;
    void UpdateZOrder(CQZBaseSite* pChild, long lOldZOrder, long lNewZOrder);
    QZRESULT ShowSite(bool bShow) override;
    bool IsSiteVisible() override;
    bool _CheckForVisibleChild();
    QZRESULT SetShowImageFlag(bool bShow) override;

    // Geometry (sizes and positions are read here; changing them is not yet built).
    QZRESULT SetPosition(QZxPoint position) override;
    QZRESULT GetPosition(QZxPoint& position) override;
    QZRESULT SetSize(QZxSize size) override;
    QZRESULT GetSize(QZxSize& size) override;

    // Damage, clipping and redraw (not yet built, but the video surface).
    QZRESULT DamageRect(QZxRect rect) override;
    QZRESULT DamageRegion(QZxRegion* pRegion) override;
    QZRESULT ForceRedraw() override;
    QZRESULT GetVideoSurface(IQZVideoSurface*& pSurface) override;
    QZRESULT SetClipRect(QZxRect* pRect) override;
    QZRESULT SendSubRectMessages(bool bSend) override;
    QZRESULT SubRectDamageRegion(QZxRegion* pRegion) override;
    QZRESULT GetSubRectVideoSurface(IQZSubRectVideoSurface*& pSurface) override;

    // Capture (not yet built).
    QZRESULT CanCapture(int& bCan) override;
    QZRESULT Capture(IQZSiteCaptureResponse* pResponse, IQZBuffer* pBuffer, QZxSize* pSize, long lFormat) override;

    // Composition (not yet built).
    QZRESULT LockComposition() override;
    QZRESULT UnlockComposition() override;
    QZRESULT BltComposition() override;
    QZRESULT SetCompositionMode(bool bEnable) override;
    bool IsCompositionLocked() override;
    bool IsCompositionMode() override;

    // Windows, cursor, status and full screen (not yet built).
    QZRESULT UpdateSiteWindow(QZxWindow* pWindow) override;
    QZRESULT SetCursor(void* pCursor, void*& pOldCursor) override;
    QZRESULT SetStatus(const char* pszText) override;
    QZRESULT EnterFullScreen() override;
    QZRESULT ExitFullScreen() override;
    QZRESULT TestFullScreen(void* pTestBitmap, const char* pszStatusText) override;
    bool IsFullScreen() override;
    QZRESULT EnterFullScreenExt(QZxWindow* pWindow, IQZValues* pOptions) override;
    QZRESULT ExitFullScreenExt() override;
    // Tell every passive watcher that has the second interface, in list order.
    void FullScreenEntered(long lResult);
    void FullScreenExited(long lResult);
    void SetParentWindow(QZxWindow* pWindow);

    // The scheduler callback (deferred work: not yet built).
    QZRESULT Func() override;

    // Colour controls (the values are read here; changing them is not yet built).
    float GetBrightness() override { return m_fBrightness; }
    QZRESULT SetBrightness(float fBrightness) override;
    float GetContrast() override { return m_fContrast; }
    QZRESULT SetContrast(float fContrast) override;
    float GetSaturation() override { return m_fSaturation; }
    QZRESULT SetSaturation(float fSaturation) override;
    float GetHue() override { return m_fHue; }
    QZRESULT SetHue(float fHue) override;
    float GetSharpness() override { return m_fSharpness; }
    QZRESULT SetSharpness(float fSharpness) override;
    QZRESULT SetModeSharpness(uint16_t nMode) override;

    bool IsInterruptSafe() override { return true; }

    // Transitions: the parameters are set here; driving the shape is not yet built.
    QZRESULT Initialize(IQZValues* pParams) override;
    QZRESULT SetPercentage(uint32_t ulThousandths) override;

    // Keyboard focus and the focus outline (not yet built).
    QZRESULT SetKeyboardFocus(IQZSiteUser* pUser) override;
    QZRESULT GetKeyboardFocus(IQZSiteUser*& pUser) override;
    QZRESULT SetStyle(IQZValues* pProperties) override;
    QZRESULT ClearFocus() override;
    QZRESULT SetFocusPolygon(QZxPoint* pPoints, uint32_t ulNumPoints) override;
    QZRESULT SetFocusRect(QZxRect* pRect) override;
    QZRESULT SetFocusEllipse(QZxRect* pRect) override;

    QZRESULT SetContext(IUnknown* pContext) override;
    QZRESULT SetConfiguration(IQZValues* pConfiguration) override;

    virtual void CheckColorSettings() {}

    // The root surface of the tree: given to the site and its subtree.
    CBaseRootSurface* GetRootSurface() { return m_pRootSurface; }
    void SetRootSurface(CBaseRootSurface* pRoot);
    // Blitter locks and surface flushes of the site and its subtree.
    void LockBlitters();
    void UnlockBlitters();
    void FlushSurfaces();

    // The tree lock (the top-level site's mutex).
    void _TLSLock();
    void _TLSUnlock();
    // Requests deferred work of a type on the top-level site (1 recomputes the clip).
    void ScheduleCallback(int nType, uint32_t ulMs, bool bForce);
    void RecomputeClip();
    void _RecursiveDamageRect(QZxRect rect, bool bForce);
    void SizeSliders();
    void RemovePendingTasks();
    void _EmptyBlenderList();
    void _EmptyNotifierList();

    // Platform hooks.
    virtual void _NeedWindowedSite() = 0;
    virtual void _AttachWindow() = 0;
    virtual void _AttachUser(IQZSiteUser* /*pUser*/) {}
    virtual void _DetachWindow() = 0;
    virtual void* _Create(void* pParentWindow, uint32_t style) = 0;
    virtual void _Destroy(QZxWindow* pWindow) = 0;
    virtual void _SetSize(QZxSize size) = 0;
    virtual void _SetPosition(QZxPoint position) = 0;
    virtual void _DamageRect(QZxRect rect) = 0;
    virtual void _DamageRegion(void* pRegion) = 0;
    virtual bool _ShouldEnterForceRedraw() = 0;
    virtual void _ExitForceRedraw() = 0;
    virtual void _SendOSUpdateMessage() = 0;
    virtual void _ShowSite(bool bShow) = 0;
    virtual bool _AtSystemTime() = 0;
    virtual bool _EventOccurred(QZxEvent* pEvent) = 0;
    virtual void _GetDeviceCaps(void* pDevice, uint16_t& nBitsPerPixel, uint16_t& nWidth, uint16_t& nHeight) = 0;
    virtual void _GetWindowRect(QZxRect* pRect) = 0;
    virtual void _DestroySliders() = 0;
    virtual bool _HandleOSEvents(QZxEvent* pEvent) = 0;
    virtual bool _ConvertToQZEvent(QZxEvent* pEvent) = 0;
    virtual void _GenerateOSEvent(QZxEvent* pSiteEvent, QZxEvent* pIncomingEvent) = 0;
    virtual void _GenerateSetCursorEvent() = 0;
    virtual QZRESULT _EnterFullScreen(QZxWindow* pWindow) = 0;
    virtual QZRESULT _ExitFullScreen() = 0;
    virtual QZRESULT _TestFullScreen(void* pTestBitmap, const char* pszStatusText) = 0;
    virtual QZRESULT _EnterFullScreenExt(QZxWindow* pWindow, IQZValues* pOptions) = 0;
    virtual QZRESULT _ExitFullScreenExt() = 0;
    virtual void _TryCreateXSlider() = 0;
    virtual void _SetXSliderValues(long lRange, long lPage) = 0;
    virtual void _TryCreateYSlider() = 0;
    virtual void _SetYSliderValues(long lRange, long lPage) = 0;
    virtual void _GetSystemSizeOfSliders(long* pWidth, long* pHeight) = 0;
    virtual bool _IsWindowVisible() = 0;
    virtual void _ShowXSlider(bool bShow) = 0;
    virtual void _MoveXSlider(long x, long y, long width, long height, bool bRepaint) = 0;
    virtual void _ShowYSlider(bool bShow) = 0;
    virtual void _MoveYSlider(long x, long y, long width, long height, bool bRepaint) = 0;
    virtual bool _DoesXSliderExist() = 0;
    virtual void* _GetContainingWindow() = 0;
    virtual void _GetCursorPos(QZxPoint* pPoint) = 0;
    virtual void _MapPointToOSWindow(QZxPoint* pPoint, void** ppWindow) = 0;
    virtual void* _GetWindowWithCursor() = 0;
    virtual void _ReInitPrimarySurface() = 0;
    virtual bool _MoveWindow(void* pWindow, long x, long y, long width, long height, bool bRepaint) = 0;
    virtual bool _UpdateWindow(void* pWindow) = 0;
    virtual bool _ShowWindow(void* pWindow, long nCmdShow) = 0;
    virtual bool _SetWindowPos(void* pWindow, void* pInsertAfter, long x, long y, long cx, long cy, long flags) = 0;
    virtual void _DrawFocusRect(uint8_t* /*pBits*/, QZBitmapInfoHeader* /*pHeader*/, QZxRect* /*pRect*/,
                                void* /*pDevice*/)
    {
    }
    virtual bool _SetWindowRgn(void* pWindow, stQZRegion* pRegion, bool bRedraw) = 0;
    virtual void _SetFocus(void* pWindow) = 0;
    virtual void CreateColorAccess(IUnknown* /*pContext*/) {}

    // Fields, in declaration order; "(top)" marks those meaningful on the top-level site only.
    ColorFuncAccess* m_pColorAccess = nullptr;
    std::atomic<int32_t> m_lRefCount{0};
    IUnknown* m_pOuterUnknown = nullptr;
    IQZValues* m_pValues = nullptr;
    CQZMapPtrToPtr m_ChildrenMap;
    CQZSimpleList m_ChildrenList;
    CQZSimpleList m_PassiveWatchers;
    IQZSiteUser* m_pUser = nullptr;
    IQZSiteWindowless* m_pUserWindowless = nullptr;
    CQZBaseSite* m_pParentSite = nullptr;
    CQZBaseSite* m_pTopLevelSite = nullptr;
    CQZBaseSite* m_pLastClickedSite = nullptr;  // (top)
    CBaseSurface* m_pVideoSurface = nullptr;
    CQZSiteStatusText* m_pStatusText = nullptr;
    uint32_t m_ulStatusClearTime = 0;
    BaseSiteCallback* m_pCallback = nullptr;
    ScrollSiteCallback* m_pScrollCallback = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    IQZSiteWatcher* m_pWatcher = nullptr;
    IQZSiteWatcher2* m_pWatcher2 = nullptr;
    IUnknown* m_pContext = nullptr;
    QZxSize m_size;
    IQZMutex* m_pMutex = nullptr;
    QZxPoint m_position;
    QZxPoint m_positionSet;
    QZxPoint m_topLeft;
    int32_t m_lZOrder = 0;
    bool m_bIsVisible = true;
    bool m_bRecomputeClipPending = false;  // (top)
    bool m_bForceRedrawPending = false;    // (top)
    bool m_bInFullScreen = false;          // (top)
    bool m_bFullScreenNoExt = false;       // (top)
    bool m_bInRecomputeClip = false;       // (top)
    bool m_bColorSettingsChanged = false;  // (top)
    uint16_t m_nSharpnessMode = 0;
    bool m_bInForceRedraw = false;  // (top)
    CBaseRootSurface* m_pRootSurface = nullptr;
    stQZRegion* m_pDirtyRegion = nullptr;
    CQZBaseSite* m_pMouseOverSite = nullptr;  // (top)
    uint32_t m_hCallback = 0;
    uint32_t m_hScrollCallback = 0;
    IQZScheduler* m_pScheduler = nullptr;
    QZxSize m_postageStampSize;     // (top)
    QZxPoint m_screenOffset;        // (top)
    uint32_t m_ulMoveStartTime = 0;  // (top)
    bool m_bWindowAttachPending = false;
    bool m_bUserKnowsWindow = false;
    uint16_t m_nDisplayModeDepth = 0;   // (top)
    uint16_t m_nDisplayModeWidth = 0;   // (top)
    uint16_t m_nDisplayModeHeight = 0;  // (top)
    float m_fSharpness = -1.0f;         // (top)
    float m_fHue = 0;                   // (top)
    float m_fSaturation = 0;            // (top)
    float m_fContrast = 0;              // (top)
    float m_fBrightness = 0;            // (top)
    int32_t m_lXSliderPos = 0;
    int32_t m_lYSliderPos = 0;
    int32_t m_lXSliderRange = 0;
    int32_t m_lYSliderRange = 0;
    CQZSimpleList m_PendingTasks;  // (top)
    TransitionFunc m_pTransitionFunc = &DefaultTransition;
    QZxWindow m_parentWindow;
    QZxWindow* m_pWindow = nullptr;
    QZxRect m_rcLastClipRect;
    stQZRegion* m_Region = nullptr;
    stQZRegion* m_RegionWithoutChildren = nullptr;
    stQZRegion* m_RegionWithChildren = nullptr;
    int32_t m_lTransitionCompletion = 0;
    bool m_bTransitionReversed = false;
    bool m_bTransitionIn = true;
    int32_t m_nTransitionVertRepeat = 1;
    int32_t m_nTransitionHorzRepeat = 1;
    int32_t m_nTransitionBorderWidth = 0;
    tranLines m_TransitionLines;
    uint32_t m_ulTransitionBorderColor = 0;
    uint32_t m_ulTransitionFadeColor = 0;
    bool m_bTransitionBlendBorder = false;
    bool m_bClipComputed = false;
    bool m_bCreatedOwnWindow = false;
    bool m_bTransitionRecompute = false;  // (top)
    int32_t m_nSensitivity = -3;
    CQZMapPtrToPtr m_ColorConverterRequests;  // (top)
    bool m_bUpgradeRequested = false;         // (top)
    CQZSimpleList m_VideoSites;               // (top)
    bool m_bVideoSiteTransition = false;      // (top)
    bool m_bInternalForceRedraw = false;
    bool m_bPostageStamp = false;  // (top)
    bool m_bFrameBlitted = false;
    QZxRect m_rcLastBlt;
    bool m_bScrollingSite = false;
    QZxRect m_rcClip;
    IQZSiteCaptureResponse* m_pCaptureResponse = nullptr;
    IQZBuffer* m_pCaptureBuffer = nullptr;
    QZxSize m_captureSize;
    int32_t m_nCaptureFormat = 14;
    IQZSiteUser* m_pKeyboardFocusUser = nullptr;  // (top)
    QZFocusShape m_focusShape = {};
    uint32_t m_ulFocusShapeFlags = 0;
    uint32_t m_ulLineStyle = 0;
    uint32_t m_ulLineWidth = 0;
    QZxFocusColor m_focusColor1;
    QZxFocusColor m_focusColor2;
    IQZBuffer* m_pCustomLinePattern = nullptr;
    uint32_t m_ulCustomLineEntries = 0;
    bool m_bFocusShown = false;
    bool m_bHasFocusColor2 = false;
    CQZMapPtrToPtr m_AlphaBlendSites;
    CQZMapPtrToPtr m_AlphaBlendNotifiers;
    bool m_bSiteNeverBlts = false;
    bool m_bCompositionLocked = false;  // (top)
    bool m_bCompositionMode = false;    // (top)
    bool m_bSiteMoving = false;
    bool m_bSendSubRectMessages = false;
    bool m_bSubRectModeChanged = false;
    IQZSiteEventHandler* m_pEventHandler = nullptr;

private:
    bool IsOwnIdentity() const;
    void ForSubtreeSurfaces(void (CBaseSurface::*hook)());
    void TellFullScreenWatchers(QZRESULT (IQZPassiveSiteWatcher2::*notice)(long), long lResult);
    // Sends the user a window notice with the handle of m_pWindow and null parameters.
    void SendWindowEvent(uint32_t ulEvent);
    // The site's absolute rectangle, damaged on the top-level site.
    void DamageOwnRectangle();
    // Clip recompute after a change: at once on the top-level site, deferred otherwise.
    void RequestClipRecompute();
};
