// The platform-independent site: one rectangle of a window tree that one user draws into
// through the site's video surface. It answers every site face, keeps its user, its watcher
// and its passive watchers, its children in z-order, and the transition parameters of its
// shape; contact with the windowing system goes through the underscore hooks that the
// platform site supplies.
//
// Threads: every operation runs on the engine thread. The tree lock is the top-level site's
// recursive mutex; the tree, z-order and visibility operations take it.
//
// Geometry changes reach the platform only at system time (_AtSystemTime); otherwise they
// wait as tasks on the top-level site, whose scheduler callback runs them together with the
// tree's deferred housekeeping, every 100 ms once started.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/engine/site_user_interfaces.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/site_faces.h"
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
#include "framework/site/transitions/transition_generators.h"

class CQZSiteStatusText;

// One deferred platform call, owned by the top-level site's queue. The parameters are
// pointer-sized, as some carry a window handle or a region.
struct SiteTask {
    int32_t type = 0;
    CQZBaseSite* site = nullptr;
    uintptr_t p[7] = {};
};

// Task types.
inline constexpr int32_t kSiteTaskMoveWindow = 0;
inline constexpr int32_t kSiteTaskSetWindowRgn = 4;
inline constexpr int32_t kSiteTaskSetXSliderRange = 5;
inline constexpr int32_t kSiteTaskSetYSliderRange = 6;
inline constexpr int32_t kSiteTaskSetFocus = 7;
inline constexpr int32_t kSiteTaskSetSize = 8;
inline constexpr int32_t kSiteTaskSetPosition = 9;

// What a sub-rectangle update gives the user: the region to draw, relative to the site.
struct QZSubRectUpdateInfo {
    QZxRect extents;
    QZxRegion* region = nullptr;
    QZxWindow* window = nullptr;
    void* reserved1 = nullptr;
    void* reserved2 = nullptr;
};

// A conversion that found no converter, kept until the next upgrade request.
struct SiteColorConverterRequest {
    int32_t fromCID = 0;
    int32_t toCID = 0;
};

// Sensitivity of a site to the pointer: transparent, opaque, or not yet read; 0 to 255 is an
// alpha threshold.
inline constexpr int32_t kSiteSensitivityTransparent = -1;
inline constexpr int32_t kSiteSensitivityOpaque = -2;
inline constexpr int32_t kSiteSensitivityUnread = -3;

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

    // Own count: an aggregated site hands its three operations on to the outer object.
    QZRESULT SiteNonDelegatingQueryInterface(const GUID& iid, void** out) override;
    uint32_t SiteNonDelegatingAddRef() override;
    uint32_t SiteNonDelegatingRelease() override;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // The site as IQZSite, without a reference.
    IQZSite* AsSite() { return static_cast<IQZSubRectSite*>(this); }

    // IQZSiteWindowless2.
    QZRESULT EventOccurred(QZxEvent* pEvent) override;
    QZxWindow* GetParentWindow() override;
    QZRESULT EnableWindowless(bool bEnable) override;

    // IQZSiteWindowed.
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

    // Geometry: the Set forms answer 1 when the change waits for system time.
    QZRESULT SetPosition(QZxPoint position) override;
    QZRESULT GetPosition(QZxPoint& position) override;
    QZRESULT SetSize(QZxSize size) override;
    QZRESULT GetSize(QZxSize& size) override;
    QZRESULT _SafeSetSize(QZxSize size);
    QZRESULT _SafeSetPosition(QZxPoint position);
    void ResetOrigin();
    QZxPoint GetScreenOffset();
    void SiteMoving(long dx, long dy);
    void SiteNotMoving();
    void GetWindowRect(QZxRect* pRect);

    // Deferred platform calls: now at system time, else queued (answer 1).
    QZRESULT SafeMoveWindow(void* pWindow, long x, long y, long width, long height, bool bRepaint);
    QZRESULT SafeSetWindowRgn(void* pWindow, stQZRegion* pRegion, bool bRedraw);
    void SafeSetXSliderRange(long lRange);
    void SafeSetYSliderRange(long lRange);
    void SafeSetFocus(QZxWindow* pWindow);
    void ExecutePendingTasks();
    // Deletes every queued task of the site.
    void RemovePendingTasks(CQZBaseSite* pSite);

    // Scroll bars of scrolling sites.
    long GetXSliderRange() { return m_lXSliderRange; }
    long GetYSliderRange() { return m_lYSliderRange; }
    long GetXSliderPos() { return m_lXSliderPos; }
    long GetYSliderPos() { return m_lYSliderPos; }
    long GetSliderWidth();
    long GetSliderHeight();
    void SetXSliderRange(long lRange);
    void SetYSliderRange(long lRange);

    // Damage, clipping and redraw. Damage is kept in absolute coordinates.
    QZRESULT DamageRect(QZxRect rect) override;
    QZRESULT DamageRegion(QZxRegion* pRegion) override;
    QZRESULT ForceRedraw() override;
    QZRESULT GetVideoSurface(IQZVideoSurface*& pSurface) override;
    QZRESULT SetClipRect(QZxRect* pRect) override;
    QZRESULT SendSubRectMessages(bool bSend) override;
    QZRESULT SubRectDamageRegion(QZxRegion* pRegion) override;
    QZRESULT GetSubRectVideoSurface(IQZSubRectVideoSurface*& pSurface) override;

    // Capture of the next drawn frame into the caller's buffer, which stays referenced until the
    // surface has completed the capture.
    QZRESULT CanCapture(int& bCan) override;
    QZRESULT Capture(IQZSiteCaptureResponse* pResponse, IQZBuffer* pBuffer, QZxSize* pSize, long lFormat) override;

    // Composition: the top-level site answers for the tree.
    QZRESULT LockComposition() override;
    QZRESULT UnlockComposition() override;
    QZRESULT BltComposition() override;
    QZRESULT SetCompositionMode(bool bEnable) override;
    bool IsCompositionLocked() override;
    bool IsCompositionMode() override;

    // Windows, cursor, status and full screen.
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
    void CheckDisplayMode(void* pDevice);
    // Video sites of the tree, and the overlay they share during a transition.
    void FindVideoSites();
    void FindLinkedSites();
    // Sends the first recorded converter request to the engine as one upgrade request.
    void ScheduleUpgrade();
    void InternalScheduleUpgrade(unsigned long ulFirst, unsigned long ulSecond, IQZSite* pSite);

    // The scheduler callback: runs the tree's deferred work.
    QZRESULT Func() override;

    // Colour controls: the values of the top-level site, which a child passes every call to;
    // a change redraws the tree, and the next conversion applies it (CheckColorSettings).
    float GetBrightness() override;
    QZRESULT SetBrightness(float fBrightness) override;
    float GetContrast() override;
    QZRESULT SetContrast(float fContrast) override;
    float GetSaturation() override;
    QZRESULT SetSaturation(float fSaturation) override;
    float GetHue() override;
    QZRESULT SetHue(float fHue) override;
    float GetSharpness() override;
    QZRESULT SetSharpness(float fSharpness) override;
    // Stored on the site it is called on; sharpening reads the top-level site's.
    QZRESULT SetModeSharpness(uint16_t nMode) override;

    bool IsInterruptSafe() override { return true; }

    // Transitions: the parameters and shape are chosen by Initialize; SetPercentage drives them.
    QZRESULT Initialize(IQZValues* pParams) override;
    QZRESULT SetPercentage(uint32_t ulThousandths) override;

    // Events, keyboard focus and the focus outline.
    void _HandleMouseEvent(QZxEvent* pEvent);
    CQZBaseSite* _GetSiteFromPixel(QZxPoint& point);
    QZRESULT SetKeyboardFocus(IQZSiteUser* pUser) override;
    QZRESULT GetKeyboardFocus(IQZSiteUser*& pUser) override;
    QZRESULT SetStyle(IQZValues* pProperties) override;
    QZRESULT ClearFocus() override;
    QZRESULT SetFocusPolygon(QZxPoint* pPoints, uint32_t ulNumPoints) override;
    QZRESULT SetFocusRect(QZxRect* pRect) override;
    QZRESULT SetFocusEllipse(QZxRect* pRect) override;

    QZRESULT SetContext(IUnknown* pContext) override;
    QZRESULT SetConfiguration(IQZValues* pConfiguration) override;

    // Brings the converter's adjustments in line with the tree's values; the converter's answer
    // to a new sharpness, else QZR_OK.
    virtual QZRESULT CheckColorSettings();
    // Sharpens the frame's luma in place over the rectangle; true when it handled the frame
    // (sharpened it, or took out the marker of a frame sharpened before).
    bool SharpenImage(QZBitmapInfoHeader* pHeader, uint8_t* pData, const QZxRect& rect);
    // Where the marker of a sharpened frame goes: the rectangle's first luma sample.
    static long SharpenMarkerOffset(const QZBitmapInfoHeader* pHeader, const QZxRect& rect);

    // The root surface of the tree: given to the site and its subtree.
    CBaseRootSurface* GetRootSurface() { return m_pRootSurface; }
    void SetRootSurface(CBaseRootSurface* pRoot);
    // Blitter locks and surface flushes of the site and its subtree.
    void LockBlitters();
    void UnlockBlitters();
    void FlushSurfaces();
    // Surfaces of the subtree (and the root surface of the top-level site) after a display
    // mode change.
    void DestroySurfaces();
    void ReInitSurfaces();
    // The colour key of the subtree's surfaces.
    void FillColorKey();

    // The tree lock (the top-level site's mutex).
    void _TLSLock();
    void _TLSUnlock();
    // Requests deferred work: 0 redraw after a colour change, 1 clip recompute, 2 run the
    // queue, 3 redraw after a move, 4 a move starts.
    void ScheduleCallback(int nType, uint32_t ulMs, bool bForce);
    // Damage, clip and redraw of the tree (virtual so that tests can watch them).
    virtual void RecomputeClip();
    virtual void _RecursiveDamageRect(QZxRect rect, bool bForce);
    virtual void _ForceRedrawAll();
    void SizeSliders();
    void DamageRectWindowRel(QZxRect absRect);
    void InternalForceRedraw();
    // Rebuilds the site's own clip regions and alpha-chain records; redraws it when they changed.
    bool ComputeSubRects();
    // Called on the parent of child: clips region by child's higher siblings and the ancestors.
    void BuildParnetClipping(stQZRegion* pRegion, CQZBaseSite* pChild);
    void _RemoveHigherOrderSiblings(stQZRegion* pRegion, CQZBaseSite* pChild);
    // Moves and shapes the sites' own windows to their clip regions.
    void SetClipping();

    // The site's shape over an absolute rectangle at the current progress; the caller frees it.
    stQZRegion* Transition(long left, long top, long right, long bottom, tranLines* pLines);
    // The shape over the site's absolute rectangle; never null (a null shape is empty).
    stQZRegion* SiteShape(tranLines* pLines = nullptr);
    bool _BordersActive();
    bool _BlendedBordersActive();
    bool _FadeTransitionActive();

    // Alpha chains: which sites beneath show through this one, and which sites above blend
    // over it.
    bool _TakesPartInAlphaChain();
    void _AlphaBlendAddNotifier(CQZBaseSite* pSite);
    void _EmptyBlenderList();
    void _EmptyNotifierList();
    void _RemoveAllNotifiers();
    void AlphaBlendComputeSubRects(CQZBaseSite* pBlender);
    void AlphaBlendBuildParnetClipping(stQZRegion* pRegion, CQZBaseSite* pChild, CQZBaseSite* pBlender);

    // Outcome of a converter lookup made while drawing; missing converters become an upgrade
    // request of the tree.
    void ColorConverterRequest(int fromCID, int toCID, int found);
    void InternalColorConverterRequest(int fromCID, int toCID, int found, CQZBaseSite* pRequester);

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
    // Draws the focus outline into a frame about to be shown.
    virtual void _DrawFocusRect(uint8_t* pBits, QZBitmapInfoHeader* pHeader, QZxRect* pRect, void* pDevice);
    virtual bool _SetWindowRgn(void* pWindow, stQZRegion* pRegion, bool bRedraw) = 0;
    virtual void _SetFocus(void* pWindow) = 0;
    // Replaces the colour-converter access with one made for the context.
    virtual void CreateColorAccess(IUnknown* pContext);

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
    int32_t m_nSensitivity = kSiteSensitivityUnread;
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
    // Stores a colour value on the top-level site and asks for the redraw.
    QZRESULT SetColorValue(float CQZBaseSite::*field, float value);
    void ForSubtreeSurfaces(void (CBaseSurface::*hook)());
    void TellFullScreenWatchers(QZRESULT (IQZPassiveSiteWatcher2::*notice)(long), long lResult);
    // Sends the user a window notice with the handle of m_pWindow and null parameters.
    void SendWindowEvent(uint32_t ulEvent);
    // The site's absolute rectangle, damaged on the top-level site.
    void DamageOwnRectangle();
    // Subtracts from the region the visible children of this site above the given one.
    void _RemoveHigherOrderSiblingsHere(stQZRegion* pRegion, CQZBaseSite* pChild);
    // The alpha steps of ComputeSubRects.
    void ComputeAlphaChains();
    // Fills the site black through its surface.
    void FillSiteBlack();
    // Sends the user the plain or sub-rectangle update; true when one was sent and handled.
    bool SendSurfaceUpdate(bool& bSent);
    // Clip recompute after a change: at once on the top-level site, deferred otherwise.
    void RequestClipRecompute();
    // Queues a task on the top-level site and asks for a run; answers 1.
    QZRESULT QueueTask(const SiteTask& task);
    void RunTask(const SiteTask& task);
    void ReadSensitivity();
    void ScaleToFullScreen(QZxSize& size);
    void RemoveCallbacks();
    void DeliverPointerNotice(QZxEvent* pEvent);
    void OfferFocus(QZxEvent* pEvent);
    void ConvertToSitePoint(QZxPoint& point);
    // Adds the site to the platform event handler's sites, or takes it away.
    void RegisterForEvents(bool bRegister);

    // The record of a window the site made itself.
    QZxWindow m_createdWindow;
};
