// Flip mode: the renderer converts each frame into a buffer the site's flip surface lends it
// and hands the buffer back with the time at which it must appear; the surface flips on its
// own. The blt pace maker drives the display passes meanwhile, and frames may be handed over
// up to maxOptimizedVideoLead early.
#include "framework/colorconvert/colorcvt.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/bitmap_formats.h"
#include "framework/video/video_renderer.h"

namespace {

// The characters are packed lowest byte first: 0x59 'Y', 0x56 'V', 0x31 '1', 0x32 '2'.
constexpr uint32_t kFourCC_YV12 = 0x32315659;

// Just these two layouts pass, since TransferOptimizedVideo computes its plane addresses for them
// alone.
bool IsFlipColor(int32_t cid) { return cid == CID_I420 || cid == CID_YV12; }

}  // namespace

// A non-null result carries its own reference, which the caller must release. Null means that the
// site gave no surface or that the surface has no flip interface.
IQZVideoSurface2* CVideoRenderer::SiteSurface2(IQZSite* pSite)
{
    IQZVideoSurface* pSurface = SiteSurface(pSite);
    if (!pSurface)
        return nullptr;
    IQZVideoSurface2* pSurface2 = nullptr;
    if (QZ_FAILED(pSurface->QueryInterface(IID_IQZVideoSurface2, reinterpret_cast<void**>(&pSurface2))))
        pSurface2 = nullptr;
    pSurface->Release();
    return pSurface2;
}

// Negates the lead computed for time 0: a lead of -5000 gives a playback time of 5000.
uint32_t CVideoRenderer::PlaybackTimeNow() { return static_cast<uint32_t>(-ComputeTimeAhead(0, 0, nullptr)); }

// Returns the answer of OnOptimizedVideo, or QZR_OK at once when flip mode already runs at this
// size. After a failed setup surface2Properties is null and surface2Active false, so the next call
// configures from the start.
QZRESULT CVideoRenderer::InitVideoSurface2(int32_t lWidth, int32_t lHeight)
{
    if (useSurface2 && surface2Active && surface2Properties && surface2Properties->width == lWidth &&
        surface2Properties->height == lHeight)
        return QZR_OK;
    IQZVideoSurface2* pSurface2 = useSurface2 ? SiteSurface2(site) : nullptr;
    if (!pSurface2) {
        delete surface2Properties;
        surface2Properties = nullptr;
        surface2Active = false;
        return QZR_FAIL;
    }
    // Each setup starts from the initial count, because an earlier negotiation may have changed
    // it.
    surface2BufferCount = initialSurface2BufferCount;
    delete surface2Properties;
    surface2Properties = new QZBitmapInfoHeader(outputHeader);
    surface2Properties->width = lWidth;
    surface2Properties->height = lHeight;

    QZRESULT configured = QZR_OK;
    QZRESULT answer = QZR_OK;
    // The hook works on copies, and its changes reach the next Configure only when it answers
    // QZR_RETRY. The OnOptimizedVideo below answers QZR_OK or QZR_FAIL, so with it the loop runs
    // once.
    for (;;) {
        configured = pSurface2->Configure(surface2Properties, surface2BufferCount, this);
        QZBitmapInfoHeader proposed = *surface2Properties;
        uint32_t count = surface2BufferCount;
        answer = OnOptimizedVideo(configured, outputHeader, proposed, count);
        if (answer != QZR_RETRY)
            break;
        *surface2Properties = proposed;
        surface2BufferCount = count;
    }
    pSurface2->Release();

    const bool ok = QZ_SUCCEEDED(answer) && QZ_SUCCEEDED(configured) && surface2BufferCount != 0;
    if (ok) {
        earlyFrameTolerance = maxOptimizedVideoLead;
        // Only the change from inactive to active marks the surface fresh and wakes the pace
        // maker; a new size during flip mode skips this.
        if (!surface2Active) {
            surface2Active = true;
            surface2Fresh = true;
            if (statistics && statistics->Display())
                statistics->Display()->UpdateEntry(VIDEO_STAT_SURFACE_MODE, 2);
            if (bltPaceMaker) {
                bltPaceMaker->Suspend(false);
                bltPaceMaker->Signal();
            }
        }
    } else {
        delete surface2Properties;
        surface2Properties = nullptr;
    }
    surface2Active = ok;
    return answer;
}

QZRESULT CVideoRenderer::OnOptimizedVideo(QZRESULT hrConfigure, const QZBitmapInfoHeader& output,
                                          QZBitmapInfoHeader& /*proposed*/, uint32_t& ulBufferCount)
{
    if (QZ_FAILED(hrConfigure) || !IsFlipColor(GetBitmapColor(&output)) || ulBufferCount == 0)
        return QZR_FAIL;
    return QZR_OK;
}

// Fills the lent buffer and its sub-buffers but neither presents nor releases them; that stays
// with the caller. Without pSource the planes are taken from the frame's data, which must be
// tightly packed.
QZRESULT CVideoRenderer::TransferOptimizedVideo(IQZVideoSurface2* pSurface2, QZVideoMemory& memory,
                                                CMediaPacket* pFrame, const QZBitmapInfoHeader& output,
                                                const QZxRect& dst, const QZxRect& src,
                                                const QZVideoSourcePlanes* pSource)
{
    const int32_t cid = GetBitmapColor(&output);
    if (!pSurface2 || !IsFlipColor(cid))
        return QZR_FAIL;
    QZVideoSourcePlanes planes;
    if (pSource) {
        planes = *pSource;
    } else {
        if (!pFrame || !pFrame->data)
            return QZR_FAIL;
        // For 320x240 the luma takes 76800 bytes, so the first chroma plane starts at 76800 and
        // the second, 160 * 120 bytes later, at 96000.
        const size_t width = static_cast<size_t>(output.width);
        const size_t height = static_cast<size_t>(output.height);
        const uint8_t* first = pFrame->data + width * height;
        const uint8_t* second = first + (width / 2) * (height / 2);
        planes.y = pFrame->data;
        planes.yPitch = output.width;
        // YV12 stores V before U, I420 U before V.
        planes.u = cid == CID_YV12 ? second : first;
        planes.v = cid == CID_YV12 ? first : second;
        planes.uPitch = planes.vPitch = output.width / 2;
    }
    const uint32_t fourCC = cid == CID_YV12 ? kFourCC_YV12 : kFourCC_I420;
    const QZxSize size{output.width, output.height};
    QZRESULT result = pSurface2->ColorConvert(fourCC, size, dst, planes, memory.buffer, src);
    QZRESULT firstFailure = QZ_FAILED(result) ? result : QZR_OK;
    // A failure doesn't stop the loop: the remaining sub-buffers are still converted, and the
    // first failure is the one returned.
    for (uint32_t i = 0; i < memory.subBufferCount && memory.subBuffers; ++i) {
        result = pSurface2->ColorConvert(fourCC, size, dst, planes, memory.subBuffers[i], src);
        if (QZ_FAILED(result) && QZ_SUCCEEDED(firstFailure))
            firstFailure = result;
    }
    return QZ_FAILED(firstFailure) ? firstFailure : result;
}

// With bRedraw the current frame is converted and presented; otherwise a site event shows the last
// picture again. Outside site events the caller must hold both displayMutex and decodeMutex, since
// they may be released and retaken here.
QZRESULT CVideoRenderer::UpdateVideoSurface2(IQZVideoSurface* pSurface, QZxRect& dst, QZxRect& src,
                                             bool bFromSiteEvent, bool& bRedraw)
{
    IQZVideoSurface2* pSurface2 = nullptr;
    if (!pSurface ||
        QZ_FAILED(pSurface->QueryInterface(IID_IQZVideoSurface2, reinterpret_cast<void**>(&pSurface2))) ||
        !pSurface2)
        return QZR_FAIL;
    QZRESULT result = QZR_OK;
    if (bRedraw) {
        // The frame is taken out of currentFrame so that a thread running while the locks are free
        // can't release it during the conversion.
        CMediaPacket* frame = currentFrame;
        const bool forceDelete = currentFrameForceDelete;
        currentFrame = nullptr;
        currentFrameForceDelete = false;
        // Cleared before the wait, so that a value of true afterwards means a flush came in during
        // this update.
        surface2Flushed = false;
        inSurface2Update = true;
        // Waiting for video memory may block: outside a site event (and after the first
        // presentation) it is done with the renderer's locks free.
        const bool mayWait = bFromSiteEvent || surface2Fresh;
        if (!mayWait) {
            displayMutex->Unlock();
            decodeMutex->Unlock();
        }
        bool memoryBusy = false;
        QZVideoMemory memory;
        result = pSurface2->GetVideoMemory(memory, mayWait);
        if (QZ_FAILED(result)) {
            memoryBusy = true;
        } else {
            result = TransferOptimizedVideo(pSurface2, memory, frame, outputHeader, src, src, nullptr);
            if (QZ_SUCCEEDED(result)) {
                // The first picture, or one overtaken by a flush, is due immediately; others keep
                // their own time. The frame isn't null here, as the transfer fails without one.
                const uint32_t displayTime = firstBltPending || surface2Flushed ? PlaybackTimeNow() : frame->time;
                result = pSurface2->Present(&memory, displayTime, kVideoSurface2NewFrame, dst, src);
            }
            // The buffer goes back unused if either the conversion or Present failed.
            if (QZ_FAILED(result))
                pSurface2->ReleaseVideoMemory(memory);
        }
        if (!mayWait) {
            // Retaken in the reverse order of the release, decodeMutex before displayMutex;
            // another order could deadlock with a thread that nests them this way.
            decodeMutex->Lock();
            displayMutex->Lock();
            // Flip mode may have ended while the locks were free, and then a success no longer
            // counts.
            if (!surface2Active && QZ_SUCCEEDED(result))
                result = QZR_FAIL;
        }
        // A frame made current meanwhile wins over this one.
        if (currentFrame) {
            ReleasePacket(frame, forceDelete);
        } else {
            currentFrame = frame;
            currentFrameForceDelete = forceDelete;
        }
        // A flush makes the outcome of this frame irrelevant: even a failure becomes QZR_OK, and
        // firstBltPending and videoMemoryBusy keep their values.
        if (surface2Flushed) {
            result = QZR_OK;
        } else {
            firstBltPending = false;
            videoMemoryBusy = memoryBusy;
        }
        // Cleared last, because until then a site event without a redraw must not present the
        // previous picture over the update in progress.
        inSurface2Update = false;
    } else if (bFromSiteEvent && !inSurface2Update) {
        result = pSurface2->Present(nullptr, 0, kVideoSurface2ShowLastFrame, dst, src);
        // If the surface can't repeat its last picture, the current frame is converted again and
        // presented for the present moment. Should that fail too, the repeat is requested once
        // more and its result returned.
        if (QZ_FAILED(result)) {
            QZVideoMemory memory;
            if (QZ_FAILED(pSurface2->GetVideoMemory(memory, true))) {
                result = pSurface2->Present(nullptr, 0, kVideoSurface2ShowLastFrame, dst, src);
            } else {
                result = TransferOptimizedVideo(pSurface2, memory, currentFrame, outputHeader, src, src, nullptr);
                if (QZ_SUCCEEDED(result))
                    result = pSurface2->Present(&memory, PlaybackTimeNow(), kVideoSurface2NewFrame, dst, src);
                if (QZ_FAILED(result)) {
                    pSurface2->ReleaseVideoMemory(memory);
                    result = pSurface2->Present(nullptr, 0, kVideoSurface2ShowLastFrame, dst, src);
                }
            }
        }
    }
    pSurface2->Release();
    return result;
}

// Sets surface2Flushed only after the surface has flushed, which tells an UpdateVideoSurface2
// waiting for memory that its frame is outdated. Without a flip surface the flag stays untouched.
QZRESULT CVideoRenderer::FlushVideoSurface2(IQZSite* pSite)
{
    IQZVideoSurface2* pSurface2 = SiteSurface2(pSite);
    if (!pSurface2)
        return QZR_FAIL;
    pSurface2->Flush();
    surface2Flushed = true;
    pSurface2->Release();
    return QZR_OK;
}
