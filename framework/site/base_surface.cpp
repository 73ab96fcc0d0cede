/*
 * Puts one site's frames on the screen by one of three ways, named by m_nBltMode: an overlay, a
 * buffer blitted to the primary, or the root surface's composition. BeginOptimizedBlt fixes the
 * format and obtains an overlay or a buffer, Blt takes the frames, and EndOptimizedBlt gives the
 * buffer up. Blt has _ConstructRects cut each frame to the site's visible region, and falls back
 * to the composition when another way fails. Overlay frames also need UpdateOverlay for their
 * place and a colour key painted beneath. A display width and height of zero mean that no buffer
 * is held.
 */
#include "framework/site/base_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/site/base_root_surface.h"
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/color_func_access.h"
#include "framework/site/site_lock.h"

namespace {

// Only these five fields decide whether a display buffer can be kept. A header that differs just
// in another field, such as imageSize, counts as the same format.
bool SameFormat(const QZBitmapInfoHeader& a, const QZBitmapInfoHeader& b)
{
    return a.width == b.width && a.height == b.height && a.planes == b.planes &&
           a.bitCount == b.bitCount && a.compression == b.compression;
}

// A range test, so it depends on the order of the CID constants between these two ends.
bool IsMediaCID(int32_t cid) { return cid >= CID_MC12 && cid <= CID_DVPF; }

// The cast drops the fraction, so from zero upward a half rounds up: 2.4 gives 2 and 2.5 gives 3.
int32_t Round(double value) { return static_cast<int32_t>(value + 0.5); }

}  // namespace

// The site is held as a plain pointer, without a reference, so it must outlive the surface or be
// the one that deletes it. The context does get a reference, which the destructor gives back.
CBaseSurface::CBaseSurface(IUnknown* pContext, CQZBaseSite* pSite) : m_pContext(pContext), m_pSite(pSite)
{
    if (m_pContext)
        m_pContext->AddRef();
    ReadPrefBOOL(m_pContext, "AllowOverlayShrinking", m_bAllowOverlayShrinking);
    ReadPrefBOOL(m_pContext, "UseOverlay", m_bUseOverlay);
    ReadPrefBOOL(m_pContext, "SpamUpdateOverlay", m_bSpamUpdateOverlay);
    ReadPrefBOOL(m_pContext, "LinkOverlays", m_bLinkOverlays);
    ReadPrefBOOL(m_pContext, "YUY2First", m_bYUY2First);
    float zoom = 1.0f;
    // Read into a local, so that a missing preference leaves the member's initial factor alone.
    if (QZ_SUCCEEDED(ReadPrefFLOAT(m_pContext, "SiteZoomFactor", zoom)))
        m_dZoomFactor = zoom;
    // The manager stays null when the context has none, and the code that uses it tests for that.
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZOverlayManager, reinterpret_cast<void**>(&m_pOverlayManager));
}

CBaseSurface::~CBaseSurface()
{
    delete m_pColorAccess;
    delete m_pFormatMngr;
    QZReleaseAndNull(m_pHWMemObj);
    QZReleaseAndNull(m_pRootSurface);
    QZReleaseAndNull(m_pContext);
    FreeImage();
    delete m_pOptimizedFormat;
    QZDestroyRegion(m_pBlendRegion);
    if (m_pOverlayManager) {
        // The manager knows this surface by its address, from HasOverlay and AddStats, so the
        // request is withdrawn before the memory goes.
        m_pOverlayManager->RemoveOverlayRequest(this);
        QZReleaseAndNull(m_pOverlayManager);
    }
}

QZRESULT CBaseSurface::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZVideoSurface),
        QZ_QI_ENTRY(IQZVideoSurface),
        QZ_QI_ENTRY(IQZOverlayResponse),
    };
    return QIFind(entries, iid, out);
}

void CBaseSurface::InitSurface(IUnknown* pContext)
{
    CreateColorAccess(pContext);
    CreateYuvInputMngr();
    if (m_bYUY2First && m_pFormatMngr) {
        // TryCreateOverlay tries the output formats in this order, so an I420 source gets an I420
        // overlay if possible, then YUY2, and the other two only after those.
        const int order[] = {CID_I420, CID_YUY2, CID_YV12, CID_UYVY};
        m_pFormatMngr->SetOutputPriority(CID_I420, order, 4);
    }
}

void CBaseSurface::CreateColorAccess(IUnknown* pContext)
{
    // Deleting first lets the method be called again. If the allocation fails the pointer is null,
    // and ByPassCompositionSurface then reports failure.
    delete m_pColorAccess;
    m_pColorAccess = new (std::nothrow) ColorFuncAccess(pContext);
}

void CBaseSurface::CreateYuvInputMngr()
{
    delete m_pFormatMngr;
    m_pFormatMngr = new (std::nothrow) CYUVInputFormatMngr;
}

void CBaseSurface::SetRootSurface(CBaseRootSurface* pRoot)
{
    // The new reference is taken before the old one is dropped; setting the same root surface
    // again could otherwise destroy it in between.
    if (pRoot)
        pRoot->AddRef();
    QZReleaseAndNull(m_pRootSurface);
    m_pRootSurface = pRoot;
}

// The platform's surface is released only if the sizes say that one is held, and the sizes are
// then cleared, so a second call does not release it twice. m_nBltMode stays as it was.
void CBaseSurface::ReleaseDisplayBuffer()
{
    if (m_nDisplayWidth || m_nDisplayHeight) {
        if (CBaseRootSurface* pRoot = m_pSite ? m_pSite->GetRootSurface() : nullptr)
            _ReleaseSurface(pRoot);
        m_nDisplayWidth = 0;
        m_nDisplayHeight = 0;
    }
    QZReleaseAndNull(m_pHWMemObj);
}

void CBaseSurface::DestroySurfaces() { ReleaseDisplayBuffer(); }

bool CBaseSurface::UsingOverlay()
{
    if (m_nBltMode == kBltModeOverlay)
        return true;
    // A linked surface has no overlay of its own and answers for the one it draws into.
    return m_pLinkedSurface ? m_pLinkedSurface->UsingOverlay() : false;
}

// This differs from UsingOverlay in two ways: an overlay that gave way because it may not shrink
// does not count, and a linked surface counts whatever its partner's state.
bool CBaseSurface::_IsDisplaySurfaceYuv()
{
    if (m_nBltMode == kBltModeOverlay && !m_bOverlayShrinkRefused)
        return true;
    return m_pLinkedSurface != nullptr;
}

void CBaseSurface::LinkOverlay(CQZBaseSite* pSite)
{
    // Stored without a reference, so the linked site's surface must stay alive for as long as the
    // link does.
    if (m_bLinkOverlays && pSite)
        m_pLinkedSurface = pSite->m_pVideoSurface;
}

void CBaseSurface::AddLinkedSite(CQZBaseSite* pSite)
{
    // The search keeps a site from being listed twice, since linking may be repeated.
    if (m_bLinkOverlays && std::find(m_LinkedSites.begin(), m_LinkedSites.end(), pSite) == m_LinkedSites.end())
        m_LinkedSites.push_back(pSite);
}

void CBaseSurface::UpdateBltStats(QZxRect* pRect)
{
    if (!pRect || !m_pOverlayManager || !IsYUVColor(GetBitmapColor(&m_lastFrameHeader)))
        return;
    // The product is made in 64 bits and a negative area counts as zero. A 320 by 240 rectangle
    // adds 76800.
    const int64_t area = int64_t{pRect->right - pRect->left} * (pRect->bottom - pRect->top);
    m_pOverlayManager->AddStats(this, static_cast<uint32_t>(std::max<int64_t>(area, 0)));
}

// A non-zero argument moves an overlay or buffer surface to the composition and remembers the mode
// it left. Zero brings back an overlay only; a remembered buffer mode is not restored. When
// neither case applies nothing changes, so repeated calls are harmless to the mode.
int CBaseSurface::ForceGDIMode(int nForce)
{
    CQZBaseSite* pTop = m_pSite ? m_pSite->m_pTopLevelSite : nullptr;
    if (nForce && (m_nBltMode == kBltModeOverlay || m_nBltMode == kBltModeBuffer)) {
        m_nSavedBltMode = m_nBltMode;
        m_nBltMode = kBltModeComposition;
        if (m_pSite)
            m_pSite->InternalForceRedraw();
        if (pTop)
            pTop->ScheduleCallback(1, 0, false);
    } else if (!nForce && m_nSavedBltMode == kBltModeOverlay) {
        m_nBltMode = kBltModeOverlay;
        if (m_pSite)
            m_pSite->InternalForceRedraw();
        if (pTop)
            pTop->ScheduleCallback(1, 0, false);
        // Cleared so that the next call with zero does nothing. Blt makes that call on ordinary
        // frames, and without this each one would force a redraw.
        m_nSavedBltMode = 0;
        m_bOverlayShrinkRefused = false;
        // The composition has drawn where the key was, so the next Blt must paint it again before
        // the overlay can show through.
        m_bColorKeyPending = true;
    }
    return 1;
}

QZRESULT CBaseSurface::GetOptimizedFormat(uint32_t& ulFourCC)
{
    if (!m_pOptimizedFormat)
        return QZR_FAIL;
    ulFourCC = m_pOptimizedFormat->compression;
    return QZR_OK;
}

QZRESULT CBaseSurface::OptimizedBlt(uint8_t* pData, QZxRect& dst, QZxRect& src)
{
    if (!m_pOptimizedFormat)
        return QZR_FAIL;
    return Blt(pData, m_pOptimizedFormat, dst, src);
}

// Keeps a copy of the format and tries to get a display buffer for it. Not getting one is no
// error: the result is still QZR_OK and Blt finds its way by m_nBltMode. Only a null format or a
// failed allocation is reported.
QZRESULT CBaseSurface::BeginOptimizedBlt(QZBitmapInfoHeader* pFormat)
{
    if (!pFormat)
        return QZR_FAIL;
    // A buffer for the same format is kept, and the tries further down then stop at once because
    // the display sizes are still set.
    if (m_pOptimizedFormat && !SameFormat(*m_pOptimizedFormat, *pFormat))
        ReleaseDisplayBuffer();
    {
        SiteLock lock(m_pSite);
        if (CQZBaseSite* pTop = m_pSite->m_pTopLevelSite)
            pTop->CheckDisplayMode(nullptr);
        // Copied before the old format is deleted, so the caller may pass a pointer to the old
        // one.
        auto* copy = new (std::nothrow) QZBitmapInfoHeader(*pFormat);
        delete m_pOptimizedFormat;
        m_pOptimizedFormat = copy;
        if (!m_pOptimizedFormat)
            return QZR_OUTOFMEMORY;
        m_nInputCID = GetBitmapColor(pFormat);
        uint16_t depth = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        m_pSite->_GetDeviceCaps(nullptr, depth, width, height);
        // A display buffer is sought only for YUV input, on a site contained directly by the
        // top-level site. A depth of 0 means unknown and is let through; known depths below 8 are
        // not.
        if (IsYUVColor(m_nInputCID) && m_pSite->GetContainingCQZBaseSite() == m_pSite->m_pTopLevelSite &&
            (depth == 0 || depth >= 8)) {
            // A preferred output format of exactly four characters goes first.
            CQZString preferred;
            IQZPreferences* pPrefs = nullptr;
            if (m_pContext)
                m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPrefs));
            if (pPrefs && QZ_SUCCEEDED(ReadPrefCSTRING(pPrefs, "SetYUVOutputFormat", preferred)) &&
                std::strlen(static_cast<const char*>(preferred)) == 4 && m_pFormatMngr) {
                // Read as unsigned bytes, so that a character above 127 cannot spread its sign
                // into the other bytes. The first character lands in the lowest byte: YUY2 becomes
                // 0x32595559.
                const auto* text = reinterpret_cast<const unsigned char*>(static_cast<const char*>(preferred));
                const int32_t fourcc = static_cast<int32_t>(text[0] | (text[1] << 8) | (text[2] << 16) |
                                                            (uint32_t{text[3]} << 24));
                const int mapped = MapFourCCtoCID(fourcc);
                if (m_pFormatMngr->IsFormatSupported(m_nInputCID) &&
                    m_pFormatMngr->GetOutputFormat(m_nInputCID, 0) != mapped) {
                    // The preferred format goes in front and the default order follows, cut off at
                    // kMaxOutputs. It is not taken out of its default place, so it can stand in
                    // the list twice. When it already leads, the list is left alone.
                    const int count = m_pFormatMngr->SetDefaultOutputPriority(m_nInputCID);
                    int list[CYUVInputFormatMngr::kMaxOutputs] = {mapped};
                    int n = 1;
                    for (int i = 0; i < count && n < CYUVInputFormatMngr::kMaxOutputs; ++i)
                        list[n++] = m_pFormatMngr->GetOutputFormat(m_nInputCID, i);
                    m_pFormatMngr->SetOutputPriority(m_nInputCID, list, n);
                }
            }
            QZReleaseAndNull(pPrefs);
            // The tries run from the most to the least wanted: overlay kind 1 if the preference
            // allows it, then kind 0, then a plain buffer. Each one is skipped when the display
            // sizes show that an earlier one succeeded.
            if (m_bUseOverlay)
                TryCreateOverlay(1);
            TryCreateOverlay(0);
            if (!m_nDisplayWidth && !m_nDisplayHeight)
                _CreateBuffer();
        }
    }
    // One more than UpdateOverlay's limit of 8, so the next update reaches the platform even if
    // the rectangles are the same as before.
    m_nSameUpdateCount = 9;
    CreateHWMemObj(m_nDisplayCID);
    if (IsMediaCID(m_nDisplayCID) || IsMediaCID(m_nInputCID))
        m_nInputCID = CID_I420;
    return QZR_OK;
}

// Asks the platform for an overlay in each output format of the input in turn and stops at the
// first it accepts. Kind 1 needs capability bit 1, kind 0 needs bit 4. If a buffer is already
// held, or no format works, the surface is left as it was.
void CBaseSurface::TryCreateOverlay(int nOverlay)
{
    if (m_nDisplayWidth || m_nDisplayHeight || !m_pOptimizedFormat || !m_pFormatMngr)
        return;
    uint32_t caps = 0;
    if (_GetCaps(&caps) != 0)
        return;
    const bool able = nOverlay ? (caps & 1) != 0 : (caps & 4) != 0;
    if (!able || !m_pFormatMngr->IsFormatSupported(m_nInputCID))
        return;
    for (int i = 0;; ++i) {
        const int cid = m_pFormatMngr->GetOutputFormat(m_nInputCID, i);
        // A negative format marks the end of the list and is the loop's only way out without an
        // overlay.
        if (cid < 0)
            return;
        if (_CreateOverlay(nOverlay, cid, m_pOptimizedFormat->width, m_pOptimizedFormat->height) == 0) {
            if (m_pOverlayManager)
                m_pOverlayManager->HasOverlay(this);
            m_nOverlayHiddenCount = 0;
            return;
        }
    }
}

QZRESULT CBaseSurface::EndOptimizedBlt()
{
    // Frames still on their way may be using the buffer, so the wait comes before the release.
    _WaitForFlush();
    ReleaseDisplayBuffer();
    if (m_bHWAccelLost) {
        if (CBaseRootSurface* pRoot = m_pSite ? m_pSite->GetRootSurface() : nullptr) {
            _ReleaseSurface(pRoot);
            pRoot->_AcquireHardwareAcceleration();
        }
        m_bHWAccelLost = false;
    }
    delete m_pOptimizedFormat;
    // A null format is what makes OptimizedBlt, ReInitSurfaces and AcquireOverlay decline until
    // the next BeginOptimizedBlt.
    m_pOptimizedFormat = nullptr;
    return QZR_OK;
}

// Runs after the display buffers were destroyed or lost. Zero sizes are needed because
// TryCreateOverlay gives up at once when they are set, and the local copy is needed because
// BeginOptimizedBlt replaces the member.
void CBaseSurface::ReInitSurfaces()
{
    if (!m_pOptimizedFormat)
        return;
    QZBitmapInfoHeader copy = *m_pOptimizedFormat;
    m_nDisplayWidth = 0;
    m_nDisplayHeight = 0;
    BeginOptimizedBlt(&copy);
}

QZRESULT CBaseSurface::AcquireOverlay()
{
    // Linked surfaces share one overlay, so neither partner may exchange it alone.
    // RelinquishOverlay refuses for the same reason.
    if (!m_LinkedSites.empty() || m_pLinkedSurface || !m_pOptimizedFormat)
        return QZR_FAIL;
    QZBitmapInfoHeader copy = *m_pOptimizedFormat;
    ReleaseDisplayBuffer();
    delete m_pOptimizedFormat;
    m_pOptimizedFormat = nullptr;
    return BeginOptimizedBlt(&copy);
}

QZRESULT CBaseSurface::RelinquishOverlay()
{
    if (!m_LinkedSites.empty() || m_pLinkedSurface || !UsingOverlay())
        return QZR_FAIL;
    _ReleaseSurface();
    ForceGDIMode(1);
    // ForceGDIMode has just remembered the overlay mode. Forgetting it here keeps the
    // ForceGDIMode(0) in Blt from taking back an overlay that was given up.
    m_nSavedBltMode = 0;
    return QZR_OK;
}

// Places the overlay on the screen: destination in screen coordinates, source in the buffer's. The
// rectangles are clipped to the screen, repeats are filtered out, and an overlay that stays hidden
// is finally abandoned. A linked surface passes the call on first and goes further only if it is
// in overlay mode itself.
QZRESULT CBaseSurface::UpdateOverlay(QZxRect& dst, QZxRect& src, int x, int y)
{
    if (m_pLinkedSurface)
        m_pLinkedSurface->UpdateOverlay(dst, src, x, y);
    if (m_nBltMode != kBltModeOverlay)
        return QZR_FAIL;
    QZxRect d = dst;
    // A non-zero x or y is taken as the window's origin; with both zero the platform is asked for
    // it.
    if (x || y) {
        d = {d.left + x, d.top + y, d.right + x, d.bottom + y};
    } else {
        QZxRect origin{};
        _GetWindowDeviceCords(&origin);
        d = {d.left + origin.left, d.top + origin.top, d.right + origin.left, d.bottom + origin.top};
    }
    // A source whose right and bottom are both zero stands for the whole buffer.
    QZxRect s = (src.right || src.bottom) ? src : QZxRect{0, 0, m_nDisplayWidth, m_nDisplayHeight};
    uint16_t depth = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    m_pSite->_GetDeviceCaps(nullptr, depth, screenWidth, screenHeight);
    // The key depends on the colour depth, and the platform then matches it to a colour the
    // display can show. Both are redone only when the depth changes.
    if (depth != m_nLastDisplayDepth) {
        m_nLastDisplayDepth = depth;
        long key = 0xFEFEFE;
        if (depth == 8)
            key = 0xFFFF00;
        else if (depth == 15 || depth == 16)
            key = 0x001010;
        else if (depth == 24 || depth == 32)
            key = 0x100701;
        m_ulColorKey = static_cast<uint32_t>(_InsureColorMatch(key));
    }
    const QZxPoint offset = m_pSite->GetScreenOffset();
    d = {d.left + offset.x, d.top + offset.y, d.right + offset.x, d.bottom + offset.y};
    // Clip to the screen, shrinking the source in proportion.
    if (d.left < 0) {
        // The source loses the share that the destination loses. With a destination of -100 to 300
        // and a source of 0 to 200, 200 * 100 / 400 moves the source's left to 50. d.left is
        // needed for this sum, so it is set to 0 only afterwards.
        s.left += static_cast<int32_t>(double(s.right - s.left) * -d.left / double(d.right - d.left));
        d.left = 0;
    }
    if (d.right > screenWidth && d.right != d.left) {
        // On a screen 480 wide, a destination of 0 to 640 has 160 too many, a quarter, so a source
        // of 0 to 320 ends at 240.
        s.right = s.left + static_cast<int32_t>(double(s.right - s.left) *
                                                (1.0 - double(d.right - screenWidth) / double(d.right - d.left)));
        d.right = screenWidth;
    }
    if (d.top < 0) {
        s.top += static_cast<int32_t>(double(s.bottom - s.top) * -d.top / double(d.bottom - d.top));
        d.top = 0;
    }
    if (d.bottom > screenHeight && d.bottom != d.top) {
        s.bottom = s.top + static_cast<int32_t>(double(s.bottom - s.top) *
                                                (1.0 - double(d.bottom - screenHeight) / double(d.bottom - d.top)));
        d.bottom = screenHeight;
    }
    _SetColorKey(static_cast<long>(m_ulColorKey), static_cast<long>(m_ulColorKey));
    // A destination wholly off the screen comes out of the clipping inverted: 500 to 700 on a
    // screen 480 wide becomes 500 to 480. The overlay is then hidden instead of moved.
    if (d.right - d.left < 0 || d.bottom - d.top < 0) {
        QZxRect whole{0, 0, m_nDisplayWidth, m_nDisplayHeight};
        _UpdateOverlay(&whole, &whole, kOverlayHide);
        return QZR_OK;
    }
    const bool same = std::memcmp(&d, &m_rcLastOverlayDest, sizeof d) == 0 &&
                      std::memcmp(&s, &m_rcLastOverlaySrc, sizeof s) == 0;
    // Unchanged rectangles are skipped nine times, while the count runs from 0 to 8, and the tenth
    // call is sent regardless. Calls are never skipped while the surface is hidden or when the
    // preference asks for every update.
    if (same && m_nSameUpdateCount <= 8 && _IsSurfaceVisible() && !m_bSpamUpdateOverlay) {
        ++m_nSameUpdateCount;
    } else {
        m_nSameUpdateCount = 0;
        m_rcLastOverlayDest = d;
        m_rcLastOverlaySrc = s;
        _UpdateOverlay(&d, &s, kOverlayShow);
    }
    // The source as it was passed, before clipping, is what UpdateDestRect needs to place the
    // overlay again after a move.
    m_rcOverlaySrc = src;
    m_nOverlayHiddenCount += _IsSurfaceVisible() ? -1 : 1;
    // From a fresh count of zero, four hidden updates in a row give the overlay up, and later
    // frames go through the composition. Each visible update takes one off the count.
    if (m_nOverlayHiddenCount == 4) {
        m_nBltMode = kBltModeComposition;
        m_nDisplayWidth = 0;
        m_nDisplayHeight = 0;
        _ReleaseSurface();
    }
    return QZR_OK;
}

// Moves the overlay with its site between frames, using the source of the last update. An all-zero
// source means there was no such update, and while the clip is being recomputed the site's region
// is not final, so both cases leave the overlay alone.
void CBaseSurface::UpdateDestRect(int x, int y)
{
    if (m_nBltMode != kBltModeOverlay || !m_pSite)
        return;
    CQZBaseSite* pTop = m_pSite->m_pTopLevelSite;
    if ((pTop && pTop->m_bInRecomputeClip) ||
        (!m_rcOverlaySrc.left && !m_rcOverlaySrc.top && !m_rcOverlaySrc.right && !m_rcOverlaySrc.bottom))
        return;
    const int32_t left = std::max(m_pSite->m_topLeft.x, 0);
    const int32_t top = std::max(m_pSite->m_topLeft.y, 0);
    QZxRect dst{left, top, left + m_pSite->m_size.cx, top + m_pSite->m_size.cy};
    QZxRect src = m_rcOverlaySrc;
    UpdateOverlay(dst, src, x, y);
}

void CBaseSurface::_FillColorKey()
{
    if (m_pLinkedSurface)
        m_pLinkedSurface->_FillColorKey();
    if ((!m_nDisplayWidth && !m_nDisplayHeight) || m_nBltMode != kBltModeOverlay || !m_pSite)
        return;
    CQZBaseSite* pTop = m_pSite->m_pTopLevelSite;
    if (pTop && pTop->m_bInRecomputeClip && !pTop->m_bTransitionRecompute)
        return;
    // Returning here leaves m_bColorKeyPending set, so a key that could not be painted on an
    // invisible window is painted by a later Blt.
    if (!m_pSite->_IsWindowVisible())
        return;
    m_bColorKeyPending = false;
    if (CBaseRootSurface* pRoot = m_pSite->GetRootSurface()) {
        // The key goes into the composition surface as well as the window; otherwise the next copy
        // of the composition to the window would wipe it out. The mutex is held while the
        // composition's drawing context is in use.
        pRoot->LockCompMutex();
        if (pRoot->IsCompositionEnabled()) {
            void* pDC = nullptr;
            _GetCompositionSurfaceQZxDC(&pDC);
            FillColorKey(pDC);
            _ReleaseCompositionSurfaceQZxDC(pDC);
        }
        pRoot->UnlockCompMutex();
    }
    QZxWindow* pWindow = m_pSite->GetWindow();
    if (pWindow && pWindow->window) {
        void* pDC = _GetDC(pWindow);
        FillColorKey(pDC);
        _ReleaseDC(pWindow, pDC);
    }
}

// Paints the key wherever the overlay must be seen: the site's own region, the parts covered by
// sites that blend over it, and the regions of the linked sites. While Blt has the overlay paused
// nothing is painted, since the composition's picture would be covered.
void CBaseSurface::FillColorKey(void* pDC)
{
    if (m_bOverlayPaused || !m_pSite || !m_pSite->m_Region)
        return;
    void* pSaved1 = nullptr;
    void* pSaved2 = nullptr;
    _SetupDCObjects(pDC, &pSaved1, &pSaved2);
    stQZRegion* pRegion = QZCreateRegion();
    if (pRegion) {
        // The unions go into a copy, so the site's own region is left unchanged.
        CopyRegion(pRegion, m_pSite->m_Region);
        // Where sites above blend over this one, the overlay shows through them too.
        for (auto it = m_pSite->m_AlphaBlendNotifiers.Begin(); it != m_pSite->m_AlphaBlendNotifiers.End(); ++it) {
            auto* above = static_cast<CQZBaseSite*>(*it);
            void* covered = nullptr;
            // The map belongs to the site above and is keyed by the site beneath, so the lookup
            // gives just the part where the two overlap. A null region there is skipped.
            if (above && above->m_AlphaBlendSites.Lookup(m_pSite, covered) && covered)
                QZUnionRegion(pRegion, static_cast<stQZRegion*>(covered), pRegion);
        }
        for (CQZBaseSite* pLinked : m_LinkedSites) {
            if (pLinked->m_Region)
                QZUnionRegion(pRegion, pLinked->m_Region, pRegion);
            CBaseSurface* pLinkedSurface = pLinked->m_pVideoSurface;
            if (pLinkedSurface && pLinkedSurface->m_pBlendRegion)
                QZUnionRegion(pRegion, pLinkedSurface->m_pBlendRegion, pRegion);
        }
        const QZxPoint offset = m_pSite->GetScreenOffset();
        for (int32_t i = 0; i < pRegion->count; ++i) {
            const QZRegionBox& box = pRegion->boxes[i];
            _FillRectangle(pDC, static_cast<uint32_t>(offset.x + box.x1), static_cast<uint32_t>(offset.y + box.y1),
                           static_cast<uint32_t>(offset.x + box.x2), static_cast<uint32_t>(offset.y + box.y2));
        }
        QZDestroyRegion(pRegion);
    }
    _RestoreDCObjects(pDC, pSaved1, pSaved2);
}

// Fills m_srcRects and m_dstRects with matching pairs, sources in frame coordinates and
// destinations on the screen, and returns how many there are. Zero means nothing is visible or
// there is no root surface. dst is zoomed and moved in place, so a caller that tries again must
// start from its original rectangles.
int CBaseSurface::_ConstructRects(QZxRect& src, QZxRect& dst, bool bComposed)
{
    const int32_t unzoomedLeft = dst.left;
    const int32_t unzoomedTop = dst.top;
    dst = {Round(dst.left * m_dZoomFactor), Round(dst.top * m_dZoomFactor), Round(dst.right * m_dZoomFactor),
           Round(dst.bottom * m_dZoomFactor)};
    // In sub-rectangle mode the scale was set by BltSubRects and must survive, as one box cannot
    // give the scale of the whole picture. Sites in an alpha chain are the exception, and
    // BltSubRects leaves the scale alone for those. A source of 320 drawn 640 wide gives 2.0.
    if (!m_pSite->m_bSubRectModeChanged || m_pSite->_TakesPartInAlphaChain()) {
        const int32_t srcWidth = src.right - src.left;
        const int32_t srcHeight = src.bottom - src.top;
        if (srcWidth == 0 || srcHeight == 0) {
            m_dScaleX = 1.0;
            m_dScaleY = 1.0;
        } else {
            m_dScaleX = double(dst.right - dst.left) / srcWidth;
            m_dScaleY = double(dst.bottom - dst.top) / srcHeight;
        }
    }
    const QZxPoint topLeft = m_pSite->m_topLeft;
    dst = {dst.left + topLeft.x, dst.top + topLeft.y, dst.right + topLeft.x, dst.bottom + topLeft.y};
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    _ScrollDestination(dst, scrollX, scrollY);
    CBaseRootSurface* pRoot = m_pSite->GetRootSurface();
    if (!pRoot || !m_pSite->m_Region)
        return 0;
    stQZRegion* pRegion = QZCreateRectRegion(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
    if (!pRegion)
        return 0;
    QZIntersectRegion(pRegion, m_pSite->m_Region, pRegion);
    // An unlinked overlay is written once and placed as a whole, so one rectangle around the
    // visible region will do. The other ways draw box by box.
    const bool single = _IsDisplaySurfaceYuv() && m_nBltMode == kBltModeOverlay && !m_bBlendedIntoParent &&
                        !m_pLinkedSurface && m_LinkedSites.empty();
    std::vector<QZRegionBox> boxes;
    if (single) {
        if (pRegion->count > 0)
            boxes.push_back(pRegion->extents);
    } else {
        boxes.assign(pRegion->boxes, pRegion->boxes + pRegion->count);
    }
    QZDestroyRegion(pRegion);
    m_srcRects.clear();
    m_dstRects.clear();
    // A composed frame is read from m_pImage and a plain one from the caller's data, so the
    // sources are limited by the header that matches.
    const QZBitmapInfoHeader& clampTo = bComposed ? m_imageHeader : m_lastFrameHeader;
    const QZxPoint screen = m_pSite->GetScreenOffset();
    // A source of a single pixel would round to nothing in most boxes, so it is remembered here
    // and restored below.
    const bool onePixel = src.left == 0 && src.top == 0 && src.right == 1 && src.bottom == 1;
    for (const QZRegionBox& b : boxes) {
        const QZxRect box{b.x1, b.y1, b.x2, b.y2};
        const int monitors = pRoot->_GetNumberOfMonitors();
        for (int n = 0; n < monitors; ++n) {
            QZxRect mon{};
            // The single overlay rectangle is placed by the platform's overlay, not on a
            // monitor of the composition: a root surface that knows no monitor (this
            // device's) still lets it through.
            if (!pRoot->_RectOnNthMonitor(box, static_cast<unsigned long>(n), mon)) {
                if (!single)
                    continue;
                mon = box;
            }
            const QZxRect c{std::max(dst.left, mon.left), std::max(dst.top, mon.top), std::min(dst.right, mon.right),
                            std::min(dst.bottom, mon.bottom)};
            if (c.left >= c.right || c.top >= c.bottom)
                continue;
            // Goes from the clipped destination back to the frame: with the site at 0 and a scale
            // of 2, destination 100 to 300 reads source 50 to 150.
            QZxRect s{Round((c.left - topLeft.x) / m_dScaleX), Round((c.top - topLeft.y) / m_dScaleY),
                      Round((c.right - topLeft.x) / m_dScaleX), Round((c.bottom - topLeft.y) / m_dScaleY)};
            int32_t offX = 0;
            int32_t offY = 0;
            if (bComposed) {
                offX = src.left - unzoomedLeft;
                offY = src.top - unzoomedTop;
            } else {
                // Makes the destination's corner read the source's corner. With src.left 10, an
                // unzoomed left of 40 and a scale of 2 the offset is 10 - 20 = -10, and position
                // 40 maps to 20 - 10 = 10.
                offX = static_cast<int32_t>(src.left - unzoomedLeft / m_dScaleX);
                offY = static_cast<int32_t>(src.top - unzoomedTop / m_dScaleY);
            }
            offX += scrollX;
            offY += scrollY;
            s = {s.left + offX, s.top + offY, s.right + offX, s.bottom + offY};
            // Rounding can bring a thin slice's far edge down to zero; it is kept at one, so that
            // the slice has a pixel to read.
            if (src.right && s.right < 1)
                s.right = 1;
            if (src.bottom && s.bottom < 1)
                s.bottom = 1;
            if (onePixel) {
                s = {0, 0, 1, 1};
            } else if (s.left == s.right || s.top == s.bottom) {
                continue;
            }
            // Multiplying by the scale undoes the division above, so a composed frame is read in
            // the destination's units.
            if (m_nBltMode == kBltModeComposition && bComposed)
                s = {Round(s.left * m_dScaleX), Round(s.top * m_dScaleY), Round(s.right * m_dScaleX),
                     Round(s.bottom * m_dScaleY)};
            s.right = std::min(s.right, clampTo.width);
            // A bitmap's height may be negative to tell the order of its rows, so the limit is its
            // absolute value.
            s.bottom = std::min(s.bottom, std::abs(clampTo.height));
            // Both lists grow together, which lets Blt use a single index for a pair.
            m_srcRects.push_back(s);
            m_dstRects.push_back({c.left + screen.x, c.top + screen.y, c.right + screen.x, c.bottom + screen.y});
        }
    }
    return static_cast<int>(m_srcRects.size());
}

// The outline is drawn into a copy, so the caller's frame stays clean for the next redraw. The
// result points into m_outlinedFrame and holds only until the next call.
uint8_t* CBaseSurface::OutlinedFrame(CBaseRootSurface* pRoot, const uint8_t* pFrame, const QZBitmapInfoHeader* pHeader)
{
    const int32_t height = std::abs(pHeader->height);
    m_outlinedFrame.assign(pFrame, pFrame + static_cast<size_t>(GetBitmapPitch(pHeader)) * height);
    QZxSize size{pHeader->width, height};
    pRoot->DrawFocusRect(GetBitmapColor(pHeader), &size, m_outlinedFrame.data(), m_pSite);
    return m_outlinedFrame.data();
}

// Draws one frame. It first settles what must be shown and by which way, then tries that way,
// falling back to the composition, and last places the overlay and asks other sites to redraw. A
// result of QZR_OK does not mean pixels were drawn: a site that never blts, a locked composition
// and a root surface that will not lock return it too.
QZRESULT CBaseSurface::Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dstIn, QZxRect& srcIn)
{
    // Recorded before the early returns; the shrink test and the size asked for when the buffer is
    // locked both use these.
    m_nLastSrcWidth = srcIn.right - srcIn.left;
    m_nLastSrcHeight = srcIn.bottom - srcIn.top;
    if (m_pSite->m_bSiteNeverBlts)
        return QZR_OK;
    if (!pData || !pHeader)
        return QZR_FAIL;
    SiteLock lock(m_pSite);
    m_pSite->m_bFrameBlitted = true;
    if (m_pSite->m_pCaptureResponse)
        CaptureImage(pData, pHeader);
    const int32_t cid = GetBitmapColor(pHeader);
    const bool yuv = IsYUVColor(cid);
    if (m_pSite->IsCompositionLocked() && !yuv)
        return QZR_OK;

    // A new colour format: the redraw that follows draws the frame.
    bool prepareOnly = false;
    if (cid != GetBitmapColor(&m_lastFrameHeader)) {
        if (CQZBaseSite* pTop = m_pSite->m_pTopLevelSite) {
            const QZxRect area{m_pSite->m_topLeft.x, m_pSite->m_topLeft.y, m_pSite->m_topLeft.x + m_pSite->m_size.cx,
                               m_pSite->m_topLeft.y + m_pSite->m_size.cy};
            pTop->_RecursiveDamageRect(area, true);
            pTop->ScheduleCallback(1, 0, true);
            // The rectangles and the buffer are still prepared, but the loop below copies no
            // pixels.
            prepareOnly = true;
        }
        // The composed image was made in the old colour format and cannot be reused.
        m_imageHeader = QZBitmapInfoHeader{};
        FreeImage();
    }
    m_lastFrameHeader = *pHeader;

    uint16_t depth = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    m_pSite->_GetDeviceCaps(nullptr, depth, screenWidth, screenHeight);
    // Depths of 1 to 7 bits are shown as black. A depth of 0 means unknown and goes on as usual.
    if (depth >= 1 && depth <= 7) {
        QZxWindow* pWindow = m_pSite->GetWindow();
        if (pWindow && pWindow->window)
            _DrawBlack(pWindow->window);
        return QZR_OK;
    }
    CBaseRootSurface* pRoot = m_pSite->GetRootSurface();
    if (m_bHWAccelLost && pRoot) {
        // Asked again for each frame until the acceleration is back; only then are the surfaces
        // rebuilt.
        m_bHWAccelLost = !pRoot->_IsHardwareAccelerationAvail();
        if (!m_bHWAccelLost) {
            pRoot->_AcquireHardwareAcceleration();
            ReInitSurfaces();
        }
    }

    // The frame composed with the sites beneath, the fade and the borders; the sites that blend
    // over this one are damaged where it was drawn.
    QZxRect srcBase = srcIn;
    QZxRect dstBase = dstIn;
    // Kept aside so that the marker at the end is placed from the very rectangle SharpenImage was
    // given.
    const QZxRect sharpened = srcBase;
    const bool bSharpened = m_pSite->SharpenImage(pHeader, pData, sharpened);
    const bool composed = _AlphaSetupAndBlending(pHeader, pData, srcBase, dstBase) != 0;
    const QZxRect absDst{dstIn.left + m_pSite->m_topLeft.x, dstIn.top + m_pSite->m_topLeft.y,
                         dstIn.right + m_pSite->m_topLeft.x, dstIn.bottom + m_pSite->m_topLeft.y};
    for (auto it = m_pSite->m_AlphaBlendNotifiers.Begin(); it != m_pSite->m_AlphaBlendNotifiers.End(); ++it) {
        if (auto* above = static_cast<CQZBaseSite*>(*it))
            above->DamageRectWindowRel(absDst);
    }
    // The YUV sites beneath hold this frame in their blend images: they are damaged too.
    for (const auto& [below, image] : m_YUVImageMap)
        below->DamageRectWindowRel(absDst);

    // Fades and blended borders run through the composition.
    bool fadeBusy = false;
    if (m_pSite->_FadeTransitionActive() || m_pSite->_BlendedBordersActive()) {
        // A completion of 1000 is the end of a transition. Until then an overlay steps aside, and
        // m_bSuspendedForFade makes sure that the return to the overlay happens once and only for
        // a surface that stepped aside here.
        if (m_pSite->m_lTransitionCompletion != 1000 && m_nBltMode == kBltModeOverlay) {
            m_bSuspendedForFade = true;
            ForceGDIMode(1);
        }
        fadeBusy = m_pSite->m_lTransitionCompletion < 1000;
    }
    if (m_pSite->m_lTransitionCompletion == 1000 && m_bSuspendedForFade) {
        m_bSuspendedForFade = false;
        ForceGDIMode(0);
    }

    // An overlay that may not shrink gives way to the composition for this frame.
    bool restoreOverlay = false;
    m_bOverlayPaused = false;
    if (m_nBltMode == kBltModeOverlay) {
        // A source 320 wide drawn 240 wide gives 0.75, which counts as shrinking. An empty source
        // counts as 1.0, which also avoids dividing by zero.
        const double scaleX = m_nLastSrcWidth ? double(dstIn.right - dstIn.left) / m_nLastSrcWidth : 1.0;
        const double scaleY = m_nLastSrcHeight ? double(dstIn.bottom - dstIn.top) / m_nLastSrcHeight : 1.0;
        if ((scaleX < 1.0 || scaleY < 1.0) && !_AllowsOverlayShrinking()) {
            m_nBltMode = kBltModeComposition;
            // The mode is changed for this frame only and put back near the end, so the next frame
            // tests the scale again. The overlay's buffer is kept meanwhile.
            restoreOverlay = true;
            m_bOverlayPaused = true;
            m_bOverlayShrinkRefused = true;
            m_bBlendedIntoParent = false;
        } else {
            m_bOverlayShrinkRefused = false;
        }
    } else if (!m_bOverlayShrinkRefused && !fadeBusy) {
        ForceGDIMode(0);
    }

    // The frame about to be shown, with the focus outline the site's user asked for.
    uint8_t* pFrame = composed ? m_pImage : pData;
    QZBitmapInfoHeader* pFrameHeader = composed ? &m_imageHeader : pHeader;
    if (!prepareOnly && pRoot && m_pSite->m_bFocusShown && !IsYUVColor(GetBitmapColor(pFrameHeader)))
        pFrame = OutlinedFrame(pRoot, pFrame, pFrameHeader);

    QZxRect dst{};
    QZxRect src{};
    bool rootLocked = false;
    bool overlayWritten = false;
    uint8_t* pPixels = nullptr;
    long lPitch = 0;
    // Each pass begins with the untouched rectangles, because _ConstructRects changes the ones it
    // is given. A way that fails switches the mode to the composition and goes round again; four
    // passes bound the tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        dst = dstBase;
        src = srcBase;
        if (m_nBltMode == kBltModeComposition && !rootLocked) {
            // rootLocked keeps a later pass from locking a second time; the one Unlock after the
            // loop answers this Lock.
            if (!pRoot || QZ_FAILED(pRoot->Lock(0)))
                return QZR_OK;
            rootLocked = true;
        }
        const int count = _ConstructRects(src, dst, composed);
        if (m_pLinkedSurface) {
            // A linked surface borrows its partner's overlay for this frame, so it takes over the
            // partner's format and sizes. After the loop its mode goes back to the composition.
            m_nBltMode = kBltModeOverlay;
            m_nDisplayCID = m_pLinkedSurface->m_nDisplayCID;
            m_nDisplayWidth = m_pLinkedSurface->m_nDisplayWidth;
            m_nDisplayHeight = m_pLinkedSurface->m_nDisplayHeight;
        }
        CBaseSurface* pBuffer = m_pLinkedSurface ? m_pLinkedSurface : this;
        if (m_nBltMode != kBltModeComposition) {
            QZxSize size{m_nLastSrcWidth, m_nLastSrcHeight};
            if (pBuffer->_LockInternalSurface(&pPixels, &lPitch, size) != 0 || !pPixels) {
                // A buffer that will not lock may mean that the acceleration was lost. Only then
                // is the buffer released and the root surface told; in either case this frame goes
                // through the composition.
                m_bHWAccelLost = pRoot ? !pRoot->_IsHardwareAccelerationAvail() : true;
                if (m_bHWAccelLost) {
                    ReleaseDisplayBuffer();
                    if (pRoot)
                        pRoot->_LoseHardwareAcceleration();
                }
                pPixels = nullptr;
                m_nBltMode = kBltModeComposition;
                continue;
            }
        }
        bool restart = false;
        if (!prepareOnly) {
            for (int i = 0; i < count && !restart; ++i) {
                if (m_nBltMode == kBltModeBuffer) {
                    restart = BltThroughBuffer(pData, pHeader, src, i, pPixels, lPitch);
                } else if (m_nBltMode == kBltModeComposition) {
                    pRoot->_PreFlightBlt(m_dstRects[i]);
                    pRoot->Blt(pFrame, pFrameHeader, m_dstRects[i], m_srcRects[i], m_pSite);
                } else if (m_nBltMode == kBltModeOverlay) {
                    // A frame larger than the overlay's buffer is not copied: the overlay is
                    // made again for the frame's format.
                    if (pHeader->imageSize > pBuffer->_GetDisplayBufferSize()) {
                        pBuffer->_UnlockInternalSurface(pPixels);
                        pPixels = nullptr;
                        if (!m_pLinkedSurface) {
                            // The header is copied before the delete, because OptimizedBlt passes
                            // m_pOptimizedFormat itself as the header.
                            QZBitmapInfoHeader format = *pHeader;
                            ReleaseDisplayBuffer();
                            delete m_pOptimizedFormat;
                            m_pOptimizedFormat = nullptr;
                            BeginOptimizedBlt(&format);
                        }
                        break;
                    }
                    // The frame is copied whole, whatever the source rectangle says; the placing
                    // in UpdateOverlay and the colour key decide which part is seen.
                    std::memcpy(pPixels, pData, pHeader->imageSize);
                    overlayWritten = true;
                }
            }
        }
        if (restart)
            continue;
        // The blends of the sites over this one go over the frame in the overlay, which holds
        // it as copied above: in the frame's own layout, whatever the display format says.
        if (pPixels && overlayWritten && (m_nBltMode == kBltModeOverlay || m_pLinkedSurface) &&
            QZ_FAILED(_DrawBlendImagesIntoFrame(pPixels, pHeader)))
            ForceGDIMode(1);
        break;
    }
    // The buffer that was locked may be the partner's, so the unlock must go to the same surface.
    if (pPixels)
        (m_pLinkedSurface ? m_pLinkedSurface : this)->_UnlockInternalSurface(pPixels);
    if (m_pLinkedSurface)
        m_nBltMode = kBltModeComposition;
    if (m_pSite->m_topLeft.x < 0) {
        const int32_t dx = -m_pSite->m_topLeft.x;
        src.left += dx;
        dst.left += dx;
        src.right -= dx;
        dst.right -= dx;
    }
    if (m_pSite->m_topLeft.y < 0) {
        const int32_t dy = -m_pSite->m_topLeft.y;
        src.top += dy;
        dst.top += dy;
        src.bottom -= dy;
        dst.bottom -= dy;
    }
    if (overlayWritten) {
        // A platform whose overlay shows a copy of the buffer taken at each update must get
        // every new picture, even where the rectangles did not change.
        if (_OverlayShowsCopies())
            m_nSameUpdateCount = 9;
        // Only after the unlock is the overlay placed, so it shows the finished picture.
        UpdateOverlay(dst, src, 0, 0);
    }
    if (m_bColorKeyPending && (m_nBltMode == kBltModeOverlay || m_pLinkedSurface))
        _FillColorKey();
    if (rootLocked)
        pRoot->Unlock(0, m_pSite->GetWindow(), m_pSite);
    if (!m_pSite->m_AlphaBlendNotifiers.IsEmpty() && !m_pSite->IsCompositionMode() &&
        (!yuv || m_bOverlayShrinkRefused || !m_bUseOverlay)) {
        if (CQZBaseSite* pTop = m_pSite->m_pTopLevelSite)
            pTop->ScheduleCallback(3, 0, false);
    }
    // A YUV site beneath whose blend images are stale draws again.
    for (const auto& [below, image] : m_YUVImageMap) {
        CBaseSurface* belowSurface = below->m_pVideoSurface;
        // A site beneath that drew its blends 50 ticks ago or less is left alone, so that a run of
        // frames here does not make it redraw for each one.
        if (belowSurface && GetTickCount() - belowSurface->m_ulLastYUVBlendTime >= 51 &&
            IsYUVColor(GetBitmapColor(&belowSurface->m_lastFrameHeader)))
            below->ForceRedraw();
    }
    if (restoreOverlay)
        m_nBltMode = kBltModeOverlay;
    // The frame is marked where SharpenImage looks, so that drawing it again does not sharpen
    // it twice.
    if (bSharpened)
        pData[CQZBaseSite::SharpenMarkerOffset(pHeader, sharpened)] = 1;
    m_pSite->m_rcLastBlt = dstIn;
    return QZR_OK;
}

// Converts the frame into the locked buffer, shows one rectangle of it and locks the buffer again
// for the next. Returns true when Blt must start over in the composition, with pPixels then null
// and the buffer unlocked. On false the buffer is locked and pPixels is valid.
bool CBaseSurface::BltThroughBuffer(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& src, int i,
                                    uint8_t*& pPixels, long& lPitch)
{
    // A site nested below a child of the top-level site is composed instead.
    if (m_pSite->m_pParentSite && m_pSite->m_pParentSite->m_pParentSite) {
        _UnlockInternalSurface(pPixels);
        pPixels = nullptr;
        m_nBltMode = kBltModeComposition;
        return true;
    }
    // The source rectangle serves as the destination too, so the picture lies in the buffer where
    // it lies in the frame. Scaling is left to _BltToPrimary, which goes from m_srcRects to
    // m_dstRects.
    const bool drawn = QZ_SUCCEEDED(ByPassCompositionSurface(pData, pHeader, src, src, pPixels, lPitch));
    _UnlockInternalSurface(pPixels);
    pPixels = nullptr;
    const bool shown = _BltToPrimary(m_dstRects[i], m_srcRects[i]) == 0;
    QZxSize size{m_nLastSrcWidth, m_nLastSrcHeight};
    const bool relocked = _LockInternalSurface(&pPixels, &lPitch, size) == 0 && pPixels;
    if (!relocked)
        pPixels = nullptr;
    // Any of the three failures gives up the buffer way. ForceGDIMode changes m_nBltMode, and the
    // test that follows reads the outcome from there.
    if (!drawn || !shown || !relocked)
        ForceGDIMode(1);
    if (m_nBltMode == kBltModeBuffer)
        return false;
    // The relock may have worked although another step failed, so the buffer is released before
    // the restart.
    if (pPixels) {
        _UnlockInternalSurface(pPixels);
        pPixels = nullptr;
    }
    return true;
}

// Draws paired boxes, box i of the source into box i of the destination, with one scale for the
// whole picture. The counts must match, and the first failure ends the loop with the earlier boxes
// already drawn.
QZRESULT CBaseSurface::BltSubRects(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRegion* pDst, QZxRegion* pSrc,
                                   float fScaleX, float fScaleY)
{
    if (m_pSite->m_bSiteNeverBlts)
        return QZR_OK;
    if (!pData || !pHeader || !pDst || !pSrc || !pDst->boxes || !pSrc->boxes || pDst->count != pSrc->count)
        return QZR_FAIL;
    // Held over the whole loop, so that no other thread gets between the boxes. Blt locks the site
    // again inside, so the lock must allow nesting.
    SiteLock lock(m_pSite);
    if (!m_pSite->_TakesPartInAlphaChain()) {
        m_dScaleX = fScaleX;
        m_dScaleY = fScaleY;
    }
    QZRESULT result = QZR_OK;
    for (int32_t i = 0; i < pDst->count && QZ_SUCCEEDED(result); ++i) {
        const QZRegionBox& d = pDst->boxes[i];
        const QZRegionBox& s = pSrc->boxes[i];
        QZxRect dst{d.x1, d.y1, d.x2, d.y2};
        QZxRect src{s.x1, s.y1, s.x2, s.y2};
        result = Blt(pData, pHeader, dst, src);
    }
    return result;
}

// Converts from the frame into a display buffer without the composition, directly or in two steps
// by way of I420. On success dst and src come back as the aligned rectangles that were used; on
// failure they are unchanged. A header with no width or height succeeds with nothing drawn.
QZRESULT CBaseSurface::ByPassCompositionSurface(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst,
                                                QZxRect& src, uint8_t* pDest, long lDestPitch)
{
    if (!pHeader || pHeader->width == 0 || pHeader->height == 0)
        return QZR_OK;
    if (!m_pColorAccess || !pData || !pDest)
        return QZR_FAIL;
    m_pSite->CheckColorSettings();
    // Moves the rectangle to even positions and even sizes, because YUV formats such as I420 share
    // a colour sample between neighbouring pixels. A span of 3 to 10 becomes 2 to 10, and 2 to 5
    // becomes 2 to 6. The limits at the end keep the growth inside the picture.
    auto align = [](QZxRect& r, int32_t width, int32_t height) {
        if (r.top & 1)
            --r.top;
        if ((r.bottom - r.top) & 1)
            ++r.bottom;
        if (r.left & 1)
            --r.left;
        if ((r.right - r.left) & 1)
            ++r.right;
        r.right = std::min(r.right, width);
        r.bottom = std::min(r.bottom, height);
    };
    const int32_t srcWidth = pHeader->width;
    const int32_t srcHeight = std::abs(pHeader->height);
    QZxRect d = dst;
    align(d, m_nDisplayWidth, m_nDisplayHeight);
    QZxRect s = src;
    align(s, srcWidth, srcHeight);
    // Straight into the buffer when the pair has a converter.
    int res = m_pColorAccess->ColorConvert(m_nDisplayCID, pDest, m_nDisplayWidth, m_nDisplayHeight,
                                           static_cast<int>(lDestPitch), d.left, d.top, d.right - d.left,
                                           d.bottom - d.top, m_nInputCID, pData, srcWidth, srcHeight,
                                           GetBitmapPitch2(m_nInputCID, srcWidth), s.left, s.top, s.right - s.left,
                                           s.bottom - s.top);
    // Each conversion tried is reported to the site with its outcome, 0 for a missing converter,
    // and failures are reported as well as successes.
    m_pSite->ColorConverterRequest(m_nInputCID, m_nDisplayCID, res == -1 ? 0 : 1);
    if (res != -1) {
        dst = d;
        src = s;
        return QZR_OK;
    }
    // Through an I420 picture of the destination's size, written and read at (0, 0); only for an
    // input format the converters know (one that converts into itself).
    const bool known = m_pColorAccess->CheckColorConverter(m_nInputCID, m_nInputCID);
    m_pSite->ColorConverterRequest(m_nInputCID, m_nInputCID, known ? 1 : 0);
    if (!known)
        return QZR_FAIL;
    const int32_t width = std::max(dst.right - dst.left, 0);
    const int32_t height = std::max(dst.bottom - dst.top, 0);
    if (width == 0 || height == 0)
        return QZR_FAIL;
    // I420 takes one and a half bytes a pixel, and the extra width and height leave room for odd
    // sizes that round up. For 320 by 240 that is 115200 + 560 bytes.
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2 + static_cast<size_t>(width) + height);
    // Any scaling happens in this first step, which already writes at the destination's size; the
    // second step then only changes the format.
    res = m_pColorAccess->ColorConvert(CID_I420, picture.data(), width, height, GetBitmapPitch2(CID_I420, width), 0,
                                       0, width, height, m_nInputCID, pData, srcWidth, srcHeight,
                                       GetBitmapPitch2(m_nInputCID, srcWidth), src.left, src.top,
                                       src.right - src.left, src.bottom - src.top);
    m_pSite->ColorConverterRequest(m_nInputCID, CID_I420, res == -1 ? 0 : 1);
    if (res != 0)
        return QZR_FAIL;
    QZxRect whole{0, 0, width, height};
    align(whole, width, height);
    res = m_pColorAccess->ColorConvert(m_nDisplayCID, pDest, m_nDisplayWidth, m_nDisplayHeight,
                                       static_cast<int>(lDestPitch), d.left, d.top, d.right - d.left,
                                       d.bottom - d.top, CID_I420, picture.data(), width, height,
                                       GetBitmapPitch2(CID_I420, width), whole.left, whole.top,
                                       whole.right - whole.left, whole.bottom - whole.top);
    m_pSite->ColorConverterRequest(CID_I420, m_nDisplayCID, res == -1 ? 0 : 1);
    // Without an I420 converter to the display format nothing was drawn: a failure, so that
    // the caller falls back to the composition.
    if (res == -1)
        return QZR_FAIL;
    dst = d;
    src = s;
    return QZR_OK;
}
