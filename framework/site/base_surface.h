// The video surface of a site: what its user blits frames through. The surface decides frame
// by frame how the pixels reach the screen: composed through the tree's root surface one
// clipped rectangle at a time (mode 0), copied into the overlay that the platform surface
// owns (mode 1), or converted into a platform buffer (mode 2, which this device never makes).
// The platform binding makes the surface of every site through CBaseSurface::Create and
// fills the pure hooks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"
#include "framework/site/overlay_interfaces.h"
#include "framework/site/region.h"

class CBaseRootSurface;
class CQZBaseSite;
class ColorFuncAccess;
class CYUVInputFormatMngr;

// A site's picture with its transparency, in YUVA, for a YUV site it blends over.
struct QZYUVAImage {
    std::vector<uint8_t> pixels;
    QZBitmapInfoHeader header{};
};

// An I420 picture drawn over a YUV site's overlay where a site blends over it: at left, top,
// right, bottom of the YUV site's frame; offsetX, offsetY the matching point of the YUVA
// picture of site.
struct QZBlendImage {
    std::vector<uint8_t> pixels;
    QZBitmapInfoHeader header{};
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    CQZBaseSite* site = nullptr;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

// The blit modes.
inline constexpr int32_t kBltModeComposition = 0;
inline constexpr int32_t kBltModeOverlay = 1;
inline constexpr int32_t kBltModeBuffer = 2;
// Platform overlay update flags.
inline constexpr long kOverlayShow = 5;
inline constexpr long kOverlayHide = 3;

class CBaseSurface : public IQZSubRectVideoSurface, public IQZOverlayResponse, public CQZBaseCountingObject {
public:
    // A new platform surface for the site, with reference count 0, its InitSurface run.
    static CBaseSurface* Create(IUnknown* pContext, CQZBaseSite* pSite);

    CBaseSurface(IUnknown* pContext, CQZBaseSite* pSite);
    virtual ~CBaseSurface();
    CBaseSurface(const CBaseSurface&) = delete;
    CBaseSurface& operator=(const CBaseSurface&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZVideoSurface.
    QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) override;
    QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* pFormat) override;
    QZRESULT OptimizedBlt(uint8_t* pData, QZxRect& dst, QZxRect& src) override;
    QZRESULT EndOptimizedBlt() override;
    QZRESULT GetOptimizedFormat(uint32_t& ulFourCC) override;
    QZRESULT GetPreferredFormat(uint32_t& ulFourCC) override
    {
        ulFourCC = 0;
        return QZR_OK;
    }
    // IQZSubRectVideoSurface: one Blt per pair of boxes, under the site lock, with the caller's
    // scale unless the site blends (then each Blt computes its own).
    QZRESULT BltSubRects(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRegion* pDst, QZxRegion* pSrc, float fScaleX,
                         float fScaleY) override;

    // IQZOverlayResponse.
    QZRESULT OverlayGranted() override
    {
        AcquireOverlay();
        return QZR_OK;
    }
    QZRESULT OverlayRevoked() override
    {
        RelinquishOverlay();
        return QZR_OK;
    }

    // Makes the converter access and the YUV output-format choice.
    void InitSurface(IUnknown* pContext);
    void SetRootSurface(CBaseRootSurface* pRoot);
    // Converts the picture straight into a display buffer of the display format.
    QZRESULT ByPassCompositionSurface(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src,
                                      uint8_t* pDest, long lDestPitch);
    virtual QZRESULT RelinquishOverlay();
    virtual QZRESULT AcquireOverlay();
    // One attempt at a display buffer: an overlay (1) or a buffer (0).
    void TryCreateOverlay(int nOverlay);
    // Moves the overlay: dst relative to the site's window, src the part of the buffer.
    QZRESULT UpdateOverlay(QZxRect& dst, QZxRect& src, int x, int y);
    bool _IsDisplaySurfaceYuv();
    // Forced off the overlay (TRUE, remembering the mode) or back to it (FALSE).
    int ForceGDIMode(int nForce);

    // Hooks around a site leaving the tree: no blit runs between lock and unlock.
    virtual void _LockBlitter() {}
    virtual void _UnlockBlitter() {}
    virtual void _FlushSurfaces() {}

    // Moves the overlay after the site moved by (x, y).
    virtual void UpdateDestRect(int x, int y);
    // Asks for the colour key to be painted again.
    virtual void FillColorKey() { m_bColorKeyPending = true; }
    // Shares the overlay of the site's surface during a transition; remembers a site that
    // shows through this surface's overlay.
    virtual void LinkOverlay(CQZBaseSite* pSite);
    virtual void AddLinkedSite(CQZBaseSite* pSite);
    // True while the surface draws through the overlay.
    virtual bool IsOverlayShown() { return UsingOverlay(); }
    // True when the composed ARGB image's pixel at the window point is more transparent than
    // the threshold; false outside the image and for surfaces whose frames are not ARGB.
    virtual bool IsPixelTransparent(QZxPoint point, int nThreshold);
    // Told after each redraw where the last blit went: YUV frames report its area to the
    // overlay manager.
    virtual void UpdateBltStats(QZxRect* pLastBlt);
    // Drops the YUV pictures kept for the blends of the current clip.
    virtual void _RemoveYUVImageLists();
    // Releases the display buffer; rebuilds the display surfaces for the same format.
    virtual void DestroySurfaces();
    virtual void ReInitSurfaces();

    // Composes the frame into the site's ARGB image with the sites beneath, the fade and the
    // borders; nonzero when the image holds what is to be drawn, src then addressing it.
    int _AlphaSetupAndBlending(QZBitmapInfoHeader* pHeader, uint8_t* pData, QZxRect& src, QZxRect& dst);
    // Mixes the source picture into the ARGB destination over the region (absolute
    // coordinates; each picture placed at its origin), by the destination's transparency and
    // the site's fade.
    void _AlphaBlend(stQZRegion* pRegion, uint8_t* pSrc, QZBitmapInfoHeader* pSrcHeader, QZxPoint* pSrcOrigin,
                     uint8_t* pDst, QZBitmapInfoHeader* pDstHeader, QZxPoint* pDstOrigin);
    // Draws the site's transition border segments into the image, width pixels to each side;
    // blended borders change only the transparency, fading outward.
    void DrawTransitionBorders(QZBitmapInfoHeader* pHeader, long lWidth, uint32_t colour, int bBlend);
    // Answers the site's pending capture with the frame, converted to the asked size and
    // format when a converter allows, else unchanged.
    void CaptureImage(uint8_t* pData, QZBitmapInfoHeader* pHeader);
    // Takes the pending capture's buffer from the site; bHeld tells whether the reference the
    // site held came with it (to be released after the response).
    static IQZBuffer* TakeCaptureBuffer(CQZBaseSite* pSite, bool& bHeld);
    // On a YUV site's surface: the I420 blend images of the sites over it, from their YUVA
    // pictures and the frame; nonzero when some were made.
    int _SetUpBlendRects(QZBitmapInfoHeader* pHeader, uint8_t* pData);
    // Draws the blend images over the frame the overlay buffer holds, in the frame's own
    // layout (the overlay keeps frames as they were copied in); QZR_FAIL without a converter.
    QZRESULT _DrawBlendImagesIntoFrame(uint8_t* pFrame, const QZBitmapInfoHeader* pHeader);
    // Blends into the image the sites that blend over the surface's site, level by level.
    int _RecursiveYUVBlend(CBaseSurface* pSurface, QZBlendImage* pImage, QZxRect area, CBaseSurface* pRoot,
                           long offsetX, long offsetY);
    // Makes the YUVA pictures for the YUV sites beneath (after the image is composed).
    void _BuildYUVAImages(QZBitmapInfoHeader* pHeader, uint8_t* pData, int composed);
    // The site, or the first site beneath it (depth first), shown through a YUV overlay.
    CQZBaseSite* _SearchForYUV(CQZBaseSite* pSite);
    // The fade level d (0..1024) and k (0..255) of a fade transition that has not ended;
    // bTransitionInRule turns a crossfade round when reversed equals in (else when reversed).
    bool FadeLevel(bool bTransitionInRule, int* pD, int* pK) const;

    // A copy of the frame with the site's focus outline drawn over it by the root surface; the
    // caller's frame stays as it came.
    uint8_t* OutlinedFrame(CBaseRootSurface* pRoot, const uint8_t* pFrame, const QZBitmapInfoHeader* pHeader);
    // Buffer mode, rectangle i: converts the frame into the locked buffer, shows the rectangle
    // from it and locks the buffer again; any failure falls back to the composition. True when
    // the mode changed and the rectangles are to be made again.
    bool BltThroughBuffer(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& src, int i, uint8_t*& pPixels,
                          long& lPitch);

    // Frees the composed image.
    void FreeImage()
    {
        std::free(m_pImage);
        m_pImage = nullptr;
    }

    // Platform hooks.
    virtual void _GetWindowDeviceCords(QZxRect* pOut) = 0;
    virtual bool _AllowsOverlayShrinking() { return m_bAllowOverlayShrinking; }
    virtual void _WaitForFlush() {}
    virtual void CreateColorAccess(IUnknown* pContext);
    virtual void CreateYuvInputMngr();
    virtual void _ReleaseSurface(CBaseRootSurface* pRoot) = 0;
    virtual void _DrawBlack(void* pWindow) = 0;
    virtual int _BltToPrimary(QZxRect& dst, QZxRect& src) = 0;
    virtual void _CreateBuffer() = 0;
    virtual int _GetCaps(uint32_t* pCaps) = 0;
    virtual int _CreateOverlay(int nOverlay, int cid, int width, int height) = 0;
    virtual int _LockInternalSurface(uint8_t** ppPixels, long* pPitch, QZxSize& size) = 0;
    virtual int _UnlockInternalSurface(uint8_t* pPixels) = 0;
    // Bytes the display buffer holds (frames larger than it are not copied into it).
    virtual uint32_t _GetDisplayBufferSize() = 0;
    virtual void _SetupDCObjects(void* pDC, void** ppSaved1, void** ppSaved2) = 0;
    virtual void _FillRectangle(void* pDC, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) = 0;
    virtual void _RestoreDCObjects(void* pDC, void* pSaved1, void* pSaved2) = 0;
    virtual void _GetCompositionSurfaceQZxDC(void** ppDC) = 0;
    virtual void _ReleaseCompositionSurfaceQZxDC(void* pDC) = 0;
    virtual long _InsureColorMatch(long colour) = 0;
    virtual void _SetColorKey(long low, long high) = 0;
    virtual void _UpdateOverlay(QZxRect* pDst, QZxRect* pSrc, long flags) = 0;
    virtual bool _IsSurfaceVisible() = 0;
    // True when the overlay shows a copy of the buffer taken at each update rather than the
    // buffer itself.
    virtual bool _OverlayShowsCopies() { return false; }
    virtual void _ReleaseSurface() = 0;
    virtual void* _GetDC(QZxWindow* pWindow) = 0;
    virtual void _ReleaseDC(QZxWindow* pWindow, void* pDC) = 0;
    virtual void _ColorWindows() {}
    virtual bool UsingOverlay();
    virtual void CreateHWMemObj(int /*cid*/) {}

    // Paints the colour key where it is needed.
    void _FillColorKey();
    void FillColorKey(void* pDC);

    IUnknown* m_pContext = nullptr;
    IQZOverlayManager* m_pOverlayManager = nullptr;
    bool m_bColorKeyPending = false;
    bool m_bOverlayShrinkRefused = false;
    CQZBaseSite* m_pSite = nullptr;
    CBaseRootSurface* m_pRootSurface = nullptr;
    QZBitmapInfoHeader* m_pOptimizedFormat = nullptr;
    int32_t m_nLastDisplayDepth = 0;
    uint32_t m_ulColorKey = 0x010203;
    int32_t m_nInputCID = 0;
    int32_t m_nDisplayCID = 0;
    int32_t m_nDisplayWidth = 0;
    int32_t m_nDisplayHeight = 0;
    int32_t m_nLastSrcWidth = 0;
    int32_t m_nLastSrcHeight = 0;
    // How frames reach the screen (kBltMode...).
    int32_t m_nBltMode = kBltModeComposition;
    int32_t m_nSavedBltMode = 0;
    bool m_bSuspendedForFade = false;
    bool m_bUseOverlay = true;
    bool m_bOverlayPaused = true;
    QZxRect m_rcOverlaySrc{};
    bool m_bSpamUpdateOverlay = false;
    int32_t m_nOverlayHiddenCount = 0;
    int32_t m_nSameUpdateCount = 0;
    QZxRect m_rcLastOverlayDest{};
    QZxRect m_rcLastOverlaySrc{};
    CBaseSurface* m_pLinkedSurface = nullptr;
    bool m_bLinkOverlays = true;
    bool m_bHWAccelLost = false;
    ColorFuncAccess* m_pColorAccess = nullptr;
    CYUVInputFormatMngr* m_pFormatMngr = nullptr;
    IUnknown* m_pHWMemObj = nullptr;
    double m_dZoomFactor = 1.0;
    // The composed image (malloc family) and its header; the header of the last frame drawn.
    uint8_t* m_pImage = nullptr;
    QZBitmapInfoHeader m_imageHeader{};
    QZBitmapInfoHeader m_lastFrameHeader{};
    std::vector<CQZBaseSite*> m_LinkedSites;
    bool m_bBlendedIntoParent = false;
    std::map<CQZBaseSite*, std::unique_ptr<QZYUVAImage>> m_YUVImageMap;
    std::vector<std::unique_ptr<QZBlendImage>> m_BlendImages;
    stQZRegion* m_pBlendRegion = nullptr;
    uint32_t m_ulLastYUVBlendTime = 0;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    std::vector<QZxRect> m_srcRects;
    std::vector<QZxRect> m_dstRects;
    // The last frame drawn with the focus outline over it.
    std::vector<uint8_t> m_outlinedFrame;
    bool m_bAllowOverlayShrinking = false;
    bool m_bYUY2First = false;

protected:
    // Releases the display buffer (the platform's) and the hardware-memory object.
    void ReleaseDisplayBuffer();
    // Builds the per-rectangle source and destination pairs of one blit over the site's
    // visible region; dst becomes the zoomed absolute destination.
    int _ConstructRects(QZxRect& src, QZxRect& dst, bool bComposed);
    // On a scrolling site whose picture is larger than its window: sets the sliders' ranges,
    // answers the offsets into the picture that their positions choose and narrows the
    // absolute destination to the window less the sliders. Offsets 0 on other sites.
    void _ScrollDestination(QZxRect& dst, int32_t& scrollX, int32_t& scrollY);
};
