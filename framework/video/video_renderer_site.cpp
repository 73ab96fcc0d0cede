// The site side of the video renderer: attaching to a site, choosing the view frame and the
// picture rectangle, answering the site's events and drawing the current frame through the
// site's video surface, or through its flip surface (video surface 2) when the site's surface
// offers one and "VideoBoost\NoFlip" is FALSE.
//
// The site's size is changed only with the renderer's locks released: the site's redraw
// holds the site tree lock while it asks for displayMutex, so SetSize (which takes the tree
// lock) under displayMutex would deadlock the two threads.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "framework/audio/audio_services.h"
#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"

namespace {

// Rectangle differences are passed in here too, so an inverted or empty rectangle, whose width or
// height comes out zero or negative, is turned away just like a missing size.
bool ValidSize(const QZxSize& size) { return size.cx >= 1 && size.cy > 0; }

}  // namespace

// Attaches once per DetachSite: a second call fails before it changes anything. A null site still
// counts as attached and skips all the set-up below, so a real site can follow only after
// DetachSite.
QZRESULT CVideoRenderer::AttachSite(IQZSite* pSite)
{
    if (siteAttached)
        return QZR_UNEXPECTED;
    siteAttached = true;
    // The new reference is taken before the old one is dropped, so being handed the object already
    // held cannot destroy it.
    if (pSite)
        pSite->AddRef();
    QZReleaseAndNull(site);
    site = pSite;
    if (!site)
        return QZR_OK;
    IQZInterruptSafe* pSafe = nullptr;
    if (QZ_SUCCEEDED(site->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&pSafe))) && pSafe) {
        if (CanUseOptimizedScheduler()) {
            bool useOptimized = true;
            ReadPrefBOOL(preferences, "UseOptimizedScheduler", useOptimized);
            // The renderer, the site and the preference must all agree before the scheduler is
            // swapped. If one says no, the scheduler pointer held so far stays.
            if (pSafe->IsInterruptSafe() && useOptimized && context) {
                QZReleaseAndNull(optimizedScheduler);
                context->QueryInterface(IID_IQZOptimizedScheduler, reinterpret_cast<void**>(&optimizedScheduler));
            }
        }
        pSafe->Release();
    }
    IQZSingleThreadExecOnly* pSingle = nullptr;
    if (QZ_SUCCEEDED(site->QueryInterface(IID_IQZSingleThreadExecOnly, reinterpret_cast<void**>(&pSingle))) &&
        pSingle) {
        singleThreadExecOnly = pSingle->IsSingleThreadExecOnly();
        pSingle->Release();
    }
    if (preferences) {
        bool boost = noOSGranuleBoost;
        // noOSGranuleBoost and useSurface2 change only on a successful read, so a preference that
        // cannot be read leaves them as they were. The copy is written either way.
        if (QZ_SUCCEEDED(ReadPrefBOOL(preferences, "VideoBoost\\NoOSGranuleBoost", boost)))
            noOSGranuleBoost = boost;
        noOSGranuleBoostCopy = boost;
        bool noFlip = true;
        if (QZ_SUCCEEDED(ReadPrefBOOL(preferences, "VideoBoost\\NoFlip", noFlip)))
            useSurface2 = !noFlip;
        if (useSurface2)
            ReadPrefUINT32(preferences, "VideoBoost\\InitialHSCount", initialSurface2BufferCount);
    }
    // The order matters: this call fills outputHeader and haveStreamSize, and the next one derives
    // the picture rectangle and the view frame from them. With a stream size known, the view frame
    // is fixed at once; without one it stays provisional, unless a clip rectangle is set.
    SetupBitmapDefaults(streamHeader, outputHeader);
    FormatAndSetViewFrame(clipRect, outputHeader, videoRect, true, true, !haveStreamSize);
    frameHeader = outputHeader;
    bitmapValid = outputHeader.width >= 1 && outputHeader.height > 0;
    // FormatAndSetViewFrame has let go of the display lock by now, so the size it left pending can
    // go to the site.
    ApplyPendingSiteSize();
    return QZR_OK;
}

QZRESULT CVideoRenderer::DetachSite()
{
    siteAttached = false;
    QZReleaseAndNull(site);
    RemovePendingCallback();
    return QZR_OK;
}

// The frame size wins over the stream size, and each counts only when both its width and height
// are there. With neither, the bitmap is 0 x 0: AttachSite then leaves bitmapValid false and, with
// no clip rectangle, the view frame falls back to 160 x 120.
void CVideoRenderer::SetupBitmapDefaults(IQZValues* pHeader, QZBitmapInfoHeader& bitmap)
{
    streamFrameWidth = streamFrameHeight = streamWidth = streamHeight = 0;
    haveFrameSize = haveStreamSize = false;
    if (pHeader) {
        haveFrameSize = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("FrameWidth", streamFrameWidth)) &&
                        QZ_SUCCEEDED(pHeader->GetPropertyULONG32("FrameHeight", streamFrameHeight));
        haveStreamSize = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("Width", streamWidth)) &&
                         QZ_SUCCEEDED(pHeader->GetPropertyULONG32("Height", streamHeight));
    }
    uint32_t width = 0;
    uint32_t height = 0;
    if (haveFrameSize) {
        width = streamFrameWidth;
        height = streamFrameHeight;
    } else if (haveStreamSize) {
        width = streamWidth;
        height = streamHeight;
    }
    bitmap = QZBitmapInfoHeader{};
    bitmap.size = 52;
    bitmap.width = static_cast<int32_t>(width);
    bitmap.height = static_cast<int32_t>(height);
    bitmap.planes = 1;
    bitmap.bitCount = 24;
    bitmap.compression = kFourCC_I420;
    bitmap.imageSize = width * height * 3;
}

// The output is described exactly as the decoded frame, so no conversion is set up here.
QZRESULT CVideoRenderer::InitVideoTransform(QZBitmapInfoHeader& output, const QZBitmapInfoHeader& frame)
{
    output = frame;
    return QZR_OK;
}

// Leaves the visible part of the picture in rect and sizes the view frame from it. A clip of {100,
// 50, 400, 300} on a 320 x 240 picture becomes {100, 50, 320, 240}, a view of 220 x 190. Callers
// that already hold the display lock pass bLock as false. Either way the site's size is only
// marked pending, and the caller must apply it after unlocking.
void CVideoRenderer::FormatAndSetViewFrame(const QZxRect* pClip, const QZBitmapInfoHeader& header, QZxRect& rect,
                                           bool bLock, bool /*bFromSiteEvent*/, bool bDefaultSize)
{
    if (bLock)
        LockDisplay();
    if (pClip) {
        rect = {std::clamp(pClip->left, 0, header.width), std::clamp(pClip->top, 0, header.height),
                std::clamp(pClip->right, 0, header.width), std::clamp(pClip->bottom, 0, header.height)};
    } else {
        rect = {0, 0, header.width, header.height};
    }
    QZxSize size{rect.right - rect.left, rect.bottom - rect.top};
    // A clip lying wholly outside the picture clamps to nothing; its own size then serves for the
    // view, and 160 x 120 is the last resort.
    if (!ValidSize(size) && clipRect)
        size = {clipRect->right - clipRect->left, clipRect->bottom - clipRect->top};
    if (!ValidSize(size))
        size = {160, 120};
    // A clip rectangle counts as a deliberate choice of size, so it fixes the view frame even when
    // the caller asked for a default.
    _ResizeViewFrame(size, false, false, clipRect ? false : bDefaultSize);
    if (bLock)
        UnlockDisplay();
}

// Settles the view size and returns true only when this very call locks it. A default size may be
// replaced later; the first size that is not a default sticks, and once a site is present too, the
// view frame is locked and further calls return false.
bool CVideoRenderer::_ResizeViewFrame(QZxSize size, bool bLock, bool /*bIgnored*/, bool bDefaultSize)
{
    if (viewFrameLocked)
        return false;
    if (bLock) {
        LockDisplay();
        // Checked again under the lock, since another thread may have locked the view frame
        // between the first test and LockDisplay.
        if (viewFrameLocked) {
            UnlockDisplay();
            return false;
        }
    }
    // Once a size has been fixed, the size passed in is ignored and the fixed one is carried on,
    // for instance to a site attached later.
    if (viewFrameSet)
        size = {viewWidth, viewHeight};
    if (!ValidSize(size) && clipRect)
        size = {clipRect->right - clipRect->left, clipRect->bottom - clipRect->top};
    if (!ValidSize(size))
        size = {outputHeader.width, outputHeader.height};
    if (!viewFrameSet || size.cx != viewWidth || size.cy != viewHeight) {
        if (streamHeader) {
            streamHeader->SetPropertyULONG32("Width", static_cast<uint32_t>(size.cx));
            streamHeader->SetPropertyULONG32("Height", static_cast<uint32_t>(size.cy));
        }
        if (statistics && statistics->Display()) {
            statistics->Display()->UpdateEntry(VIDEO_STAT_IMAGE_WIDTH, size.cx);
            statistics->Display()->UpdateEntry(VIDEO_STAT_IMAGE_HEIGHT, size.cy);
        }
    }
    viewWidth = size.cx;
    viewHeight = size.cy;
    viewFrameSet = viewFrameSet || !bDefaultSize;
    bool locked = false;
    if (site) {
        // Compared with the size last meant for the site, so repeated calls with an unchanged size
        // do not ask it to resize again.
        if (size.cx >= 1 && size.cy >= 1 && (size.cx != siteWidth || size.cy != siteHeight)) {
            siteWidth = size.cx;
            siteHeight = size.cy;
            // Applied once the locks are released.
            pendingSiteSize = true;
        }
        // Without a site the view frame is fixed but not locked, which leaves a later call free to
        // pass the size on.
        if (viewFrameSet) {
            viewFrameLocked = true;
            locked = true;
        }
    }
    if (bLock) {
        UnlockDisplay();
        // Done only when this call owned the lock; with bLock false the caller still holds it and
        // must apply the size itself.
        ApplyPendingSiteSize();
    }
    return locked;
}

bool CVideoRenderer::ResizeViewFrame(QZxSize size, bool bLock) { return _ResizeViewFrame(size, bLock, false, false); }

// Must be called without the display lock. The atomic exchange lets just one of several racing
// threads take the request, and a request made when there is no site is dropped.
void CVideoRenderer::ApplyPendingSiteSize()
{
    if (!pendingSiteSize.exchange(false))
        return;
    IQZSite* pSite = site;
    if (!pSite)
        return;
    // The extra reference keeps the site alive through SetSize even if DetachSite drops the
    // renderer's own meanwhile.
    pSite->AddRef();
    pSite->SetSize({siteWidth, siteHeight});
    pSite->Release();
}

// Publishes the frame and picture sizes in the stream header, then tests the picture against the
// area limit. Only the product counts: with a limit of 640 x 480 = 307200, a 720 x 400 picture
// (288000) passes although it is wider.
bool CVideoRenderer::CheckVideoAreaSize(bool bReportError)
{
    const uint32_t w = static_cast<uint32_t>(std::abs(videoRect.right - videoRect.left));
    const uint32_t h = static_cast<uint32_t>(std::abs(videoRect.bottom - videoRect.top));
    if (streamHeader) {
        streamHeader->SetPropertyULONG32("FrameWidth", static_cast<uint32_t>(outputHeader.width));
        streamHeader->SetPropertyULONG32("FrameHeight", static_cast<uint32_t>(outputHeader.height));
        streamHeader->SetPropertyULONG32("Width", w);
        streamHeader->SetPropertyULONG32("Height", h);
    }
    if (!preferences)
        return true;
    // The limit is read once and kept, so later preference changes have no effect on this
    // renderer.
    if (!maxVideoAreaRead) {
        uint32_t maxWidth = 0;
        uint32_t maxHeight = 0;
        ReadPrefUINT32(preferences, "MaxVideoWidth", maxWidth);
        ReadPrefUINT32(preferences, "MaxVideoHeight", maxHeight);
        // The product is taken in 64 bits because two large 32-bit values could wrap to a small
        // limit. A zero on either side means no limit.
        const uint64_t area = uint64_t{maxWidth} * maxHeight;
        maxVideoArea = area == 0 ? UINT64_MAX : area;
        maxVideoAreaRead = true;
    }
    if (uint64_t{w} * h <= maxVideoArea)
        return true;
    if (bReportError && context) {
        IQZErrorMessages* pErrors = nullptr;
        if (QZ_SUCCEEDED(context->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors))) &&
            pErrors) {
            pErrors->Report(3, QZR_SLOW_MACHINE, 0, nullptr, nullptr);
            pErrors->Release();
        }
    }
    return false;
}

// Only stores the rectangle; it takes effect at the next FormatAndSetViewFrame. Negative left or
// top edges and empty or inverted rectangles are refused, and on any failure the previous
// rectangle stays, because it is deleted only after the new one exists.
QZRESULT CVideoRenderer::SetClipRect(int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom)
{
    if (lLeft < 0 || lLeft >= lRight || lTop < 0 || lTop >= lBottom)
        return QZR_FAIL;
    auto* rect = new (std::nothrow) QZxRect{lLeft, lTop, lRight, lBottom};
    if (!rect)
        return QZR_OUTOFMEMORY;
    delete clipRect;
    clipRect = rect;
    return QZR_OK;
}

void CVideoRenderer::ClearClipRect()
{
    delete clipRect;
    clipRect = nullptr;
}

// The caller must release the surface returned. Null means there is no site, it lacks IQZSite2, or
// it gave no surface.
IQZVideoSurface* CVideoRenderer::SiteSurface(IQZSite* pSite)
{
    if (!pSite)
        return nullptr;
    IQZSite2* pSite2 = nullptr;
    if (QZ_FAILED(pSite->QueryInterface(IID_IQZSite2, reinterpret_cast<void**>(&pSite2))) || !pSite2)
        return nullptr;
    IQZVideoSurface* pSurface = nullptr;
    pSite2->GetVideoSurface(pSurface);
    pSite2->Release();
    return pSurface;
}

// Puts the renderer into ordinary blit mode and clears the flip-mode state. While surfaceReady is
// set, no new optimized blit is begun, so a caller wanting one must clear that flag first.
QZRESULT CVideoRenderer::InitVideoSurface1(bool bLeavingSurface2, IQZVideoSurface* pSurface)
{
    if (bLeavingSurface2)
        OffOptimizedVideo();
    if (!surfaceReady) {
        if (pSurface) {
            // A refusal is no error here: the flag stays false and DrawFrame uses the plain Blt.
            optimizedBltActive = QZ_SUCCEEDED(pSurface->BeginOptimizedBlt(&outputHeader));
        } else {
            BeginOptimizedBlt(&outputHeader);
        }
    }
    earlyFrameTolerance = GetEarlyFrameTolerance();
    delete surface2Properties;
    surface2Properties = nullptr;
    surface2Active = false;
    videoMemoryBusy = false;
    if (statistics && statistics->Display())
        statistics->Display()->UpdateEntry(VIDEO_STAT_SURFACE_MODE, 1);
    return QZR_OK;
}

QZRESULT CVideoRenderer::BeginOptimizedBlt(QZBitmapInfoHeader* pHeader)
{
    if (!site || !pHeader)
        return QZR_UNEXPECTED;
    IQZVideoSurface* pSurface = SiteSurface(site);
    if (!pSurface)
        return QZR_UNEXPECTED;
    const QZRESULT res = pSurface->BeginOptimizedBlt(pHeader);
    if (res == QZR_OK)
        optimizedBltActive = true;
    pSurface->Release();
    return res;
}

// The flag is cleared even when the site no longer yields a surface, so DrawFrame will not go on
// using an optimized blit.
void CVideoRenderer::EndOptimizedBlt()
{
    if (!optimizedBltActive || !site)
        return;
    if (IQZVideoSurface* pSurface = SiteSurface(site)) {
        pSurface->EndOptimizedBlt();
        pSurface->Release();
    }
    optimizedBltActive = false;
}

// Takes the next frame, sets the surface up if needed, then draws. The caller must hold
// displayMutex, which is freed for a while around some site calls, so renderer state may change
// during the call. bFromEvent says that the site is already redrawing and a blit may be made
// directly. QZR_ABORT means that drawing was refused, put off or handed to a forced redraw.
QZRESULT CVideoRenderer::UpdateDisplay(QZxEvent* pEvent, bool bFromEvent, bool bVisible)
{
    // True while a frame is still owed its first showing. A repaint of a frame already shown
    // leaves it false, so that frame is not counted twice in the statistics.
    bool redraw = bltPending && !firstBltPending;
    QZRESULT result = QZR_OK;
    // The site's answer to a forced redraw that raced with the flip surface's set-up. While
    // flip mode is revoked the forced redraw is how the renderer gets back to ordinary blits,
    // so it goes through.
    if (inForcedRedraw && surface2Active && !surface2Revoked)
        return result;
    redrawRequested = false;
    IQZVideoSurface* pSurface = pEvent ? static_cast<IQZVideoSurface*>(pEvent->param1) : nullptr;

    // Take the next frame, skipping those that may be skipped while others wait behind them.
    // A site event in flip mode shows the current frame again.
    CMediaPacket* oldFrame = nullptr;
    bool oldForceDelete = false;
    bool formatChanged = false;
    CMediaPacket* frame = nullptr;
    if (!(surface2Active && bFromEvent) && bltQueue) {
        frame = bltQueue->Pop();
        // With three skippable frames queued, the first two are dropped and the third is kept,
        // because nothing waits behind it: skipping alone never leaves the screen without a new
        // frame.
        while (frame && bltQueue->Count() > 0 && format && format->IsFrameSkippable(frame)) {
            CountDroppedFrame();
            ReleasePacket(frame, false);
            frame = bltQueue->Pop();
        }
    }
    if (frame) {
        redraw = true;
        // The frame being replaced was still waiting for its blit, so it counts as dropped.
        if (bltPending && currentFrame) {
            bltPending = false;
            if (statistics) {
                ++statistics->framesDropped;
                ++statistics->failedBlts;
            }
        }
        videoMemoryBusy = false;
        // Kept in a local until the end: if the lock is freed below and a site event enters this
        // method, that inner call releases the frame it replaces itself, not this one.
        oldFrame = currentFrame;
        oldForceDelete = currentFrameForceDelete;
        currentFrame = frame;
        currentFrameForceDelete = false;
        formatChanged = frame->sampleDesc && format && format->IsBitmapFormatChanged(frameHeader, frame);
    }

    // Set-up: the first frame, a new frame format or a surface to set up again.
    bool abortDraw = false;
    if ((!surfaceReady && currentFrame) || surfaceReinitNeeded || formatChanged) {
        if (formatChanged) {
            // Stays false unless both headers are rebuilt, which keeps the surface from being set
            // up for a format that is not understood.
            bitmapValid = false;
            if (QZ_SUCCEEDED(format->InitBitmapInfoHeader(frameHeader, frame)) &&
                QZ_SUCCEEDED(InitVideoTransform(outputHeader, frameHeader)))
                bitmapValid = true;
            surfaceReady = false;
        }
        // The display lock is already held, hence bLock false; HandleEvent passes the pending size
        // to the site after unlocking.
        FormatAndSetViewFrame(clipRect, outputHeader, videoRect, false, bFromEvent, true);
        if (statistics && statistics->Display()) {
            statistics->Display()->UpdateEntry(VIDEO_STAT_CODEC_FRAME_WIDTH, videoRect.right - videoRect.left);
            statistics->Display()->UpdateEntry(VIDEO_STAT_CODEC_FRAME_HEIGHT, videoRect.bottom - videoRect.top);
        }
        // The oversized frame remains the current one but is not drawn.
        if (!CheckVideoAreaSize(true)) {
            bVisible = false;
            result = QZR_ABORT;
            abortDraw = true;
        } else if (bitmapValid && pSurface) {
            const bool wasSurface2 = surface2Active;
            if (useSurface2 && !surface2Revoked) {
                if (bFromEvent) {
                    InitVideoSurface2(viewWidth, viewHeight);
                } else {
                    // The flip surface's configure may take the site's locks.
                    inSurfaceInit = true;
                    displayMutex->Unlock();
                    InitVideoSurface2(viewWidth, viewHeight);
                    displayMutex->Lock();
                    inSurfaceInit = false;
                    // A user event handled while the lock was free could only set bltPending; its
                    // wish for a redraw is picked up here.
                    if (bltPending)
                        redraw = true;
                }
            }
            if ((!surface2Active || surface2Revoked) && !bFromEvent) {
                // Ordinary blits are set up from the site's redraw, which comes back as a
                // site event.
                bltPending = redraw;
                // The site's redraw enters this method again with bFromEvent true and does the
                // set-up and the drawing there, so this outer call must not draw as well.
                ForcedRedraw(pEvent);
                redraw = false;
                bVisible = false;
                result = QZR_ABORT;
                abortDraw = true;
            } else {
                // Reached in blit mode from a site event, or after a revoke, when wasSurface2
                // makes the optimized video be turned off first.
                if (!surface2Active || surface2Revoked)
                    InitVideoSurface1(wasSurface2, pSurface);
                surfaceReady = true;
                surfaceReinitNeeded = false;
                startSchedulersPending = true;
                result = QZR_OK;
                SignalDecoderThread();
            }
        }
    }

    // Draw the current frame, unless it came late.
    if (currentFrame && !(currentFrame->flags & MDPCKT_LATE) && !abortDraw) {
        lastFrameTime = currentFrame->time;
        if (!pSurface || !bVisible) {
            // The frame stays current and owed, so a later call with a visible surface draws it.
            if (redraw)
                bltPending = true;
        } else if (!bFromEvent && !surface2Active) {
            ForcedRedraw(pEvent);
            redraw = false;
            result = QZR_ABORT;
        } else {
            QZxRect dst{0, 0, 0, 0};
            QZxRect src = videoRect;
            if (surfaceReady && currentFrame->data) {
                // In flip mode the display pass may hold the renderer's locks here, under
                // which the site may not be asked.
                QZxSize size{siteWidth, siteHeight};
                if (site && !surface2Active)
                    site->GetSize(size);
                // The picture fills the whole site: a 320 x 240 source on a 640 x 480 site is
                // drawn at twice its size. Without a ready surface or frame data the target stays
                // empty.
                dst = {0, 0, size.cx, size.cy};
            }
            CMediaPacket* drawn = currentFrame;
            QZRESULT drawResult = TransformVideo(drawn, dst, src, redraw, frameHeader, outputHeader, surface2Active);
            if (QZ_SUCCEEDED(drawResult)) {
                if (surface2Active) {
                    drawResult = UpdateVideoSurface2(pSurface, dst, src, bFromEvent, redraw);
                    // An abort from the flip surface is not a drawing error: the event reports
                    // success while the caller still gets the abort.
                    if (drawResult == QZR_ABORT) {
                        drawResult = QZR_OK;
                        result = QZR_ABORT;
                    }
                } else {
                    drawResult = DrawFrame(pSurface, drawn, dst, src);
                    if (QZ_FAILED(drawResult)) {
                        if (surfaceReinitNeeded) {
                            InitVideoSurface2(viewWidth, viewHeight);
                            if (surface2Active) {
                                bool again = redraw || !firstBltPending;
                                drawResult = UpdateVideoSurface2(pSurface, dst, src, bFromEvent, again);
                            }
                        } else {
                            // Set the surface up again and draw once more.
                            surfaceReady = false;
                            // surfaceReady was cleared just before because InitVideoSurface1
                            // begins the optimized blit only then. There is one retry; a second
                            // failure is reported in the event.
                            InitVideoSurface1(false, pSurface);
                            surfaceReady = true;
                            drawResult = DrawFrame(pSurface, drawn, dst, src);
                        }
                    }
                    if (QZ_SUCCEEDED(drawResult) && !surface2Active)
                        firstBltPending = false;
                }
            }
            if (pEvent)
                pEvent->result = drawResult;
            if (redraw) {
                // A failed draw keeps the frame owed, so the next call tries it again; only a
                // successful one counts as displayed.
                if (pEvent && pEvent->result != QZR_OK) {
                    bltPending = true;
                } else {
                    bltPending = false;
                    if (statistics && currentFrame) {
                        ++statistics->framesDisplayed;
                        statistics->lastDisplayedTime = currentFrame->time;
                    }
                }
            }
        }
    }
    if (oldFrame)
        ReleasePacket(oldFrame, oldForceDelete);
    if (pEvent)
        pEvent->handled = 1;
    return result;
}

QZRESULT CVideoRenderer::DrawFrame(IQZVideoSurface* pSurface, CMediaPacket* pFrame, QZxRect& dst, QZxRect& src)
{
    // The optimized blit takes no header because the format was given to BeginOptimizedBlt, which
    // is why a format change has to set the surface up again.
    if (optimizedBltActive)
        return pSurface->OptimizedBlt(pFrame->data, dst, src);
    return pSurface->Blt(pFrame->data, &outputHeader, dst, src);
}

// Has the site repaint itself, which brings the draw back through HandleEvent. Called with
// displayMutex held and returns with it held, but it is free in between, so callers must not rely
// on state read before. Without a site the frame just stays owed.
void CVideoRenderer::ForcedRedraw(QZxEvent* pEvent)
{
    bltPending = true;
    if (!site)
        return;
    IQZSite* pSite = site;
    // Keeps the site alive while the lock is free and DetachSite could run.
    pSite->AddRef();
    redrawRequested = true;
    inForcedRedraw = true;
    // The site's calls take its tree lock, which its redraw holds while it waits for the
    // display lock: they are made with the display lock free.
    displayMutex->Unlock();
    QZxSize size;
    pSite->GetSize(size);
    // The whole site is marked damaged so that the forced redraw covers all of it.
    pSite->DamageRect(QZxRect{0, 0, size.cx, size.cy});
    pSite->ForceRedraw();
    displayMutex->Lock();
    inForcedRedraw = false;
    redrawRequested = false;
    pSite->Release();
    if (pEvent)
        pEvent->result = 0;
}

// Mode changes only set flags; the switch itself happens in the next UpdateDisplay. After a
// revoke, for example, surfaceReinitNeeded sends the next surface update into set-up, where
// surface2Revoked bars the flip surface and ordinary blits take over.
QZRESULT CVideoRenderer::HandleEvent(QZxEvent* pEvent)
{
    if (!pEvent)
        return QZR_POINTER;
    pEvent->result = 0;
    pEvent->handled = 0;
    if (pEvent->event == SITEEV_SURFACE_MODE_CHANGE) {
        if (!displayMutex)
            return QZR_OK;
        CQZMutexLock lock(displayMutex);
        if (pEvent->param2 == reinterpret_cast<void*>(uintptr_t{2})) {
            surface2Revoked = false;
            if (surface2Active) {
                pEvent->result = QZR_OK;
            } else if (useSurface2) {
                pEvent->result = QZR_OK;
                // Asks for set-up again, so that the next draw tries the flip surface.
                surfaceReinitNeeded = true;
            } else {
                pEvent->result = QZR_FAIL;
            }
            if (pEvent->result == QZR_OK)
                pEvent->handled = 1;
        } else if (pEvent->param2 == reinterpret_cast<void*>(uintptr_t{1})) {
            surface2Revoked = true;
            if (surface2Active)
                surfaceReinitNeeded = true;
            pEvent->result = QZR_OK;
            pEvent->handled = 1;
        }
        return QZR_OK;
    }
    QZRESULT res = QZR_OK;
    if (pEvent->event == SITEEV_SURFACE_UPDATE) {
        if (!displayMutex)
            return QZR_OK;
        {
            CQZMutexLock lock(displayMutex);
            res = inSurfaceInit ? QZR_OK : UpdateDisplay(pEvent, true, true);
        }
        // Comes after the lock's scope has closed, since SetSize must not run under displayMutex.
        ApplyPendingSiteSize();
        return res;
    }
    bool handled = false;
    res = HandleUserEvent(pEvent, handled);
    if (QZ_FAILED(res) || !handled || !displayMutex)
        return res;
    {
        CQZMutexLock lock(displayMutex);
        // Set even during surface set-up, when UpdateDisplay is skipped, so that the request is
        // not lost.
        bltPending = true;
        res = inSurfaceInit ? QZR_OK : UpdateDisplay(pEvent, true, true);
    }
    ApplyPendingSiteSize();
    return res;
}

// With bPresent it only presents what the flip surface has pending. Otherwise it draws through an
// event of its own, marked as not coming from the site, so ordinary blits go by way of
// ForcedRedraw; the caller must then hold displayMutex. The drawing result left in the event is
// not passed back.
QZRESULT CVideoRenderer::ForceDisplayUpdateOnSite(IQZSite* pSite, bool bPresent, bool bVisible)
{
    if (bPresent) {
        if (IQZVideoSurface2* pSurface2 = SiteSurface2(pSite)) {
            pSurface2->PresentPending();
            pSurface2->Release();
        }
        return QZR_OK;
    }
    QZxEvent event;
    IQZVideoSurface* pSurface = SiteSurface(pSite);
    event.param1 = pSurface;
    const QZRESULT res = UpdateDisplay(&event, false, bVisible);
    if (pSurface)
        pSurface->Release();
    return res;
}

// Answers false when there is no player or it has no audio interface, so video-only is reported
// only when the stream count is known to be zero.
bool CVideoRenderer::IsVideoOnlyPlayback()
{
    IQZAudioPlayer* pAudio = nullptr;
    if (!player || QZ_FAILED(player->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&pAudio))) || !pAudio)
        return false;
    const bool videoOnly = pAudio->GetAudioStreamCount() == 0;
    pAudio->Release();
    return videoOnly;
}
