// The faces of a site beyond IQZSite and IQZSite2, the watchers a site consults and tells of
// its changes, and the window record of a site tree.
#pragma once

#include <cstdint>

#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_object_setup_interface.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Splits the abilities of a display site into small interfaces, so that a caller queries a site
// for just the one it needs. Watchers stand on the other side of the site: IQZSiteWatcher is asked
// before a move or resize and can refuse or adjust it, while the passive watchers are only told of
// a change. Geometry, events and picture headers pass through as the plain records of
// site_geometry.h. The identifiers share one tail and differ in their first field, which the macro
// here builds from a suffix.
#define QZ_SITE_IID(n) {0x00000D00 + (n), 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}}
// Suffix 0x20 gives a first field of 0x00000D20. Nothing else tells these identifiers apart, so a
// new suffix must be unused here and must also avoid 0x02, 0x03, 0x10 and 0x11, which
// site_interfaces.h spells out with the same tail.
inline constexpr GUID IID_IQZSite3 = QZ_SITE_IID(0x20);
inline constexpr GUID IID_IQZSiteTreeNavigation = QZ_SITE_IID(0x21);
inline constexpr GUID IID_IQZSiteWindowless = QZ_SITE_IID(0x22);
inline constexpr GUID IID_IQZSiteWindowless2 = QZ_SITE_IID(0x23);
inline constexpr GUID IID_IQZSiteCapture = QZ_SITE_IID(0x24);
inline constexpr GUID IID_IQZSiteCaptureResponse = QZ_SITE_IID(0x25);
inline constexpr GUID IID_IQZStatusMessage = QZ_SITE_IID(0x26);
inline constexpr GUID IID_IQZSiteFullScreen = QZ_SITE_IID(0x27);
inline constexpr GUID IID_IQZSiteFullScreenExt = QZ_SITE_IID(0x28);
inline constexpr GUID IID_IQZVideoControl = QZ_SITE_IID(0x29);
inline constexpr GUID IID_IQZSiteTransition = QZ_SITE_IID(0x2A);
inline constexpr GUID IID_IQZSiteComposition = QZ_SITE_IID(0x2B);
inline constexpr GUID IID_IQZKeyBoardFocus = QZ_SITE_IID(0x2C);
inline constexpr GUID IID_IQZDrawFocus = QZ_SITE_IID(0x2D);
inline constexpr GUID IID_IQZSubRectSite = QZ_SITE_IID(0x2E);
inline constexpr GUID IID_IQZSiteWatcher = QZ_SITE_IID(0x30);
inline constexpr GUID IID_IQZSiteWatcher2 = QZ_SITE_IID(0x31);
inline constexpr GUID IID_IQZPassiveSiteWatcher = QZ_SITE_IID(0x32);
inline constexpr GUID IID_IQZPassiveSiteWatcher2 = QZ_SITE_IID(0x33);
inline constexpr GUID IID_IQZSubRectVideoSurface = QZ_SITE_IID(0x34);
inline constexpr GUID IID_IQZSiteEventRegistration = QZ_SITE_IID(0x35);
// The suffixes do not follow the version numbers: IQZSiteManager2 has 0x36 and IQZSiteManager has
// 0x37.
inline constexpr GUID IID_IQZSiteManager2 = QZ_SITE_IID(0x36);
inline constexpr GUID IID_IQZSiteManager = QZ_SITE_IID(0x37);
#undef QZ_SITE_IID

// Ten 32-bit words of which a site reads only the first, the OS window handle.
struct QZxWindow {
    // The handle is a pointer, so the record's size follows the platform: 40 bytes with 4-byte
    // pointers, 48 with 8-byte ones (8 + 36, padded to a multiple of 8).
    void* window = nullptr;
    uint32_t words[9] = {};
};

class IQZSiteCaptureResponse;

class IQZSiteWatcher : public IUnknown {
public:
    virtual QZRESULT AttachSite(IQZSite* pSite) = 0;
    virtual QZRESULT DetachSite() = 0;
    // Anything but QZR_OK refuses the change; the new value may be adjusted.
    virtual QZRESULT ChangingPosition(QZxPoint oldPosition, QZxPoint& newPosition) = 0;
    // The new size goes in and out. A watcher that keeps a 4:3 shape can turn a request for 400 by
    // 400 into 400 by 300 and answer QZR_OK.
    virtual QZRESULT ChangingSize(QZxSize oldSize, QZxSize& newSize) = 0;

protected:
    ~IQZSiteWatcher() = default;
};

class IQZSiteWatcher2 : public IUnknown {
public:
    virtual QZRESULT FullScreenEntering(int* pResult) = 0;
    virtual QZRESULT FullScreenExiting(int* pResult) = 0;

protected:
    ~IQZSiteWatcher2() = default;
};

// IQZSite2 adds and removes these by pointer, so a site can have several. IQZSite::DetachWatcher
// names no watcher, which leaves room for one IQZSiteWatcher.
class IQZPassiveSiteWatcher : public IUnknown {
public:
    virtual QZRESULT PositionChanged(QZxPoint* pPosition) = 0;
    virtual QZRESULT SizeChanged(QZxSize* pSize) = 0;

protected:
    ~IQZPassiveSiteWatcher() = default;
};

class IQZPassiveSiteWatcher2 : public IUnknown {
public:
    // The width of long differs between platforms: 32 bits on 64-bit Windows, 64 bits on 64-bit
    // Linux and macOS.
    virtual QZRESULT FullScreenEntered(long lResult) = 0;
    virtual QZRESULT FullScreenExited(long lResult) = 0;

protected:
    ~IQZPassiveSiteWatcher2() = default;
};

// IQZSite with the damage of sub-rectangles; it stands for the site wherever an IQZSite is
// handed out.
class IQZSubRectSite : public IQZSite {
public:
    // The base is IQZSite, not IUnknown, so the vtable begins with the IQZSite methods and a
    // pointer to this interface converts to IQZSite without a query.
    virtual QZRESULT SendSubRectMessages(bool bSend) = 0;
    virtual QZRESULT SubRectDamageRegion(QZxRegion* pRegion) = 0;
    virtual QZRESULT GetSubRectVideoSurface(IQZSubRectVideoSurface*& pSurface) = 0;

protected:
    ~IQZSubRectSite() = default;
};

class IQZSite3 : public IUnknown {
public:
    // Unlike IQZSite::CreateChild, the caller chooses the kind of child. The flag is an int used
    // as a truth value.
    virtual QZRESULT CreateChild(int bWindowless, IQZSite*& pChild) = 0;
    // Right and bottom are exclusive, so {0, 0, 320, 240} lets through columns 0 to 319 and rows 0
    // to 239.
    virtual QZRESULT SetClipRect(QZxRect* pRect) = 0;

protected:
    ~IQZSite3() = default;
};

class IQZSiteTreeNavigation : public IUnknown {
public:
    virtual QZRESULT GetParentSite(IQZSite*& pParent) = 0;
    virtual uint32_t GetNumberOfChildSites() = 0;
    // An index holds only while the list of children stays the same; creating or destroying a
    // child between the count and this call can shift it.
    virtual QZRESULT GetNthChildSite(unsigned long n, IQZSite*& pChild) = 0;

protected:
    ~IQZSiteTreeNavigation() = default;
};

class IQZSiteWindowed : public IUnknown {
public:
    virtual QZRESULT AttachWindow(QZxWindow* pWindow) = 0;
    virtual QZRESULT DetachWindow() = 0;
    virtual QZRESULT Create(void* pParentWindow, uint32_t style) = 0;
    virtual QZRESULT Destroy() = 0;
    // QZxWindow is a plain record without a reference count, so holding the returned pointer does
    // not keep the record alive.
    virtual QZxWindow* GetWindow() = 0;

protected:
    ~IQZSiteWindowed() = default;
};

class IQZSiteWindowless : public IUnknown {
public:
    // The record has its own result and handled fields, both 0 by default, so a receiver can
    // answer through it besides the QZRESULT.
    virtual QZRESULT EventOccurred(QZxEvent* pEvent) = 0;
    virtual QZxWindow* GetParentWindow() = 0;

protected:
    ~IQZSiteWindowless() = default;
};

// One pointer of this type also serves as an IQZSiteWindowless, but QueryInterface still needs an
// entry for each of the two identifiers.
class IQZSiteWindowless2 : public IQZSiteWindowless {
public:
    virtual QZRESULT EnableWindowless(bool bEnable) = 0;

protected:
    ~IQZSiteWindowless2() = default;
};

class IQZSiteCaptureResponse : public IUnknown {
public:
    // Read the status first: after a failure there may be no picture behind the two pointers.
    virtual QZRESULT CaptureDone(QZRESULT status, QZBitmapInfoHeader* pHeader, IQZBuffer* pBuffer) = 0;

protected:
    ~IQZSiteCaptureResponse() = default;
};

class IQZSiteCapture : public IUnknown {
public:
    // The answer is in bCan, an int used as a truth value; the QZRESULT tells only whether the
    // question could be answered.
    virtual QZRESULT CanCapture(int& bCan) = 0;
    // The picture is delivered through CaptureDone on pResponse, so the response object has to
    // live until that call.
    virtual QZRESULT Capture(IQZSiteCaptureResponse* pResponse, IQZBuffer* pBuffer, QZxSize* pSize, long lFormat) = 0;
    virtual QZRESULT SetShowImageFlag(bool bShow) = 0;

protected:
    ~IQZSiteCapture() = default;
};

class IQZStatusMessage : public IUnknown {
public:
    // Null clears the status.
    virtual QZRESULT SetStatus(const char* pszText) = 0;

protected:
    ~IQZStatusMessage() = default;
};

class IQZSiteFullScreen : public IUnknown {
public:
    virtual QZRESULT EnterFullScreen() = 0;
    virtual QZRESULT ExitFullScreen() = 0;
    virtual QZRESULT TestFullScreen(void* pTestBitmap, const char* pszStatusText) = 0;
    // IQZSiteFullScreenExt declares the same signature, so a class that derives from both answers
    // the two with one override.
    virtual bool IsFullScreen() = 0;

protected:
    ~IQZSiteFullScreen() = default;
};

class IQZSiteFullScreenExt : public IUnknown {
public:
    virtual QZRESULT EnterFullScreenExt(QZxWindow* pWindow, IQZValues* pOptions) = 0;
    virtual QZRESULT ExitFullScreenExt() = 0;
    virtual bool IsFullScreen() = 0;

protected:
    ~IQZSiteFullScreenExt() = default;
};

class IQZVideoControl : public IUnknown {
public:
    virtual float GetBrightness() = 0;
    virtual QZRESULT SetBrightness(float fBrightness) = 0;
    virtual float GetContrast() = 0;
    virtual QZRESULT SetContrast(float fContrast) = 0;
    virtual float GetSaturation() = 0;
    virtual QZRESULT SetSaturation(float fSaturation) = 0;
    virtual float GetHue() = 0;
    virtual QZRESULT SetHue(float fHue) = 0;
    virtual float GetSharpness() = 0;
    virtual QZRESULT SetSharpness(float fSharpness) = 0;
    virtual QZRESULT SetModeSharpness(uint16_t nMode) = 0;

protected:
    ~IQZVideoControl() = default;
};

// Despite the name SetPercentage, a quarter of the way is 250 and not 25: a percentage has to be
// multiplied by ten.
class IQZSiteTransition : public IUnknown {
public:
    virtual QZRESULT Initialize(IQZValues* pParams) = 0;
    // Progress in thousandths, 0 to 1000.
    virtual QZRESULT SetPercentage(uint32_t ulThousandths) = 0;

protected:
    ~IQZSiteTransition() = default;
};

class IQZSiteComposition : public IUnknown {
public:
    // Pair each lock with an unlock, also on the error paths between them.
    virtual QZRESULT LockComposition() = 0;
    virtual QZRESULT UnlockComposition() = 0;
    virtual QZRESULT BltComposition() = 0;
    virtual QZRESULT SetCompositionMode(bool bEnable) = 0;
    virtual bool IsCompositionLocked() = 0;
    virtual bool IsCompositionMode() = 0;

protected:
    ~IQZSiteComposition() = default;
};

class IQZSiteUser;

class IQZKeyBoardFocus : public IUnknown {
public:
    virtual QZRESULT SetKeyboardFocus(IQZSiteUser* pUser) = 0;
    virtual QZRESULT GetKeyboardFocus(IQZSiteUser*& pUser) = 0;

protected:
    ~IQZKeyBoardFocus() = default;
};

// A focus colour: red, green, blue.
struct QZxFocusColor {
    // A default colour is black. Red comes first in memory, the reverse of the blue-first pixels
    // of a 24-bit Windows bitmap.
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

class IQZDrawFocus : public IUnknown {
public:
    virtual QZRESULT SetStyle(IQZValues* pProperties) = 0;
    virtual QZRESULT ClearFocus() = 0;
    // The count is in points, not bytes, and has to match the array, since a bare pointer carries
    // no length.
    virtual QZRESULT SetFocusPolygon(QZxPoint* pPoints, uint32_t ulNumPoints) = 0;
    virtual QZRESULT SetFocusRect(QZxRect* pRect) = 0;
    virtual QZRESULT SetFocusEllipse(QZxRect* pRect) = 0;

protected:
    ~IQZDrawFocus() = default;
};

// The site side of the platform event handler: windowless sites that have a window or a
// child register to receive the platform's events.
class IQZSiteEventRegistration : public IUnknown {
public:
    // Each answers QZR_OK; registering twice keeps one entry.
    virtual QZRESULT Register(IQZSiteWindowless* pSite) = 0;
    // As a repeated registration keeps a single entry, one call here undoes any number of them.
    virtual QZRESULT UnRegister(IQZSiteWindowless* pSite) = 0;

protected:
    ~IQZSiteEventRegistration() = default;
};

// The player's site manager, with which the sites the client kit makes are registered.
class IQZSiteManager : public IUnknown {
public:
    virtual QZRESULT AddSite(IQZSite* pSite) = 0;
    virtual QZRESULT RemoveSite(IQZSite* pSite) = 0;

protected:
    ~IQZSiteManager() = default;
};

// The sites registered with a player's site manager.
class IQZSiteManager2 : public IUnknown {
public:
    // The list can change between this call and GetSiteAt, so a loop over the indices still has to
    // check each result, and has to AddRef a site it wants to keep.
    virtual QZRESULT GetNumberOfSites(unsigned long& ulCount) = 0;
    // The site without a reference; QZR_FAIL when there is none at the index.
    virtual QZRESULT GetSiteAt(unsigned long ulIndex, IQZSite*& pSite) = 0;

protected:
    ~IQZSiteManager2() = default;
};
