// A test renderer over the base video renderer whose format passes every assembled frame
// through as its decoded frame (counting decoder calls and able to fail with a set error or
// to give frames a sample description), with a settable MIME-type list, a replaceable flip
// set-up hook and the flip mode's operations opened to tests. Header-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"

namespace video_test {

class PassThroughVideoFormat final : public CVideoFormat {
public:
    using CVideoFormat::CVideoFormat;

    CMediaPacket* CreateDecodedPacket(CMediaPacket* pInputFrame) override
    {
        ++decodeCalls;
        if (std::this_thread::get_id() != madeOn)
            ++offThreadDecodes;
        if (onDecode)
            onDecode();
        if (failWith != QZR_OK) {
            lastError = failWith;
            CMediaPacket::DeletePacket(pInputFrame);
            return nullptr;
        }
        if (withSampleDesc) {
            pInputFrame->sampleDesc = &kSampleDesc;
            pInputFrame->freeSampleDesc = nullptr;
        }
        if (emptyFrames)
            pInputFrame->data = nullptr;
        return pInputFrame;
    }
    uint32_t GetMaxDecodedFramesInStep() override { return step; }
    // A decoder that cannot keep up: while stalled, nothing is decoded and the packets wait.
    // A frame being decoded is in neither queue: the calls under way are counted.
    bool DecodeFrame(uint32_t ulMaxPackets) override
    {
        if (stalled)
            return false;
        ++decodesUnderWay;
        const bool produced = CVideoFormat::DecodeFrame(ulMaxPackets);
        --decodesUnderWay;
        return produced;
    }

    std::atomic<int> decodeCalls{0};
    // Decodes on another thread than the one that made the format (the engine's).
    std::atomic<int> offThreadDecodes{0};
    std::atomic<int> decodesUnderWay{0};
    const std::thread::id madeOn = std::this_thread::get_id();
    QZRESULT failWith = QZR_OK;
    bool withSampleDesc = false;
    bool emptyFrames = false;
    uint32_t step = 1;
    std::atomic<bool> stalled{false};
    void (*onDecode)() = nullptr;

private:
    static inline int kSampleDesc = 0;
};

// Counted among the live framework objects, as plug-in renderers are.
class PassThroughVideoRenderer final : public CVideoRenderer, public CQZBaseCountingObject {
public:
    ~PassThroughVideoRenderer() override
    {
        if (lastFormat)
            lastFormat->Release();
    }
    CVideoFormat* CreateFormatObject(IQZValues* /*pHeader*/) override
    {
        auto* f = new PassThroughVideoFormat(classFactory, this);
        f->withSampleDesc = withSampleDesc;
        // Held until the next format or the renderer's end, so that a test may read it after
        // the renderer let go of it (at the stream's end).
        f->AddRef();
        if (lastFormat)
            lastFormat->Release();
        lastFormat = f;
        return f;
    }
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override
    {
        if (!mimeTypes)
            return CVideoRenderer::GetRendererInfo(ppMimeTypes, ulGranularity);
        ppMimeTypes = mimeTypes;
        ulGranularity = 20;
        return QZR_OK;
    }
    bool ShouldDecodeOnSeparateThread() override { return decodeThread; }
    // The decodes counted as a seek's pre-seek notice returns and as its post-seek notice
    // arrives: equal while the decode thread was parked in between.
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override
    {
        const QZRESULT res = CVideoRenderer::OnPreSeek(ulOldTime, ulNewTime);
        decodesAfterPreSeek = lastFormat ? lastFormat->decodeCalls.load() : -1;
        return res;
    }
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override
    {
        decodesBeforePostSeek = lastFormat ? lastFormat->decodeCalls.load() : -1;
        return CVideoRenderer::OnPostSeek(ulOldTime, ulNewTime);
    }
    // The buffering notices the player gave, with the last percentage.
    QZRESULT OnBuffering(uint32_t ulReason, uint16_t unPercent) override
    {
        ++bufferingNotices;
        lastBufferingPercent = unPercent;
        return CVideoRenderer::OnBuffering(ulReason, unPercent);
    }
    // A display pass's update outside a site event (the caller holds the display lock).
    using CVideoRenderer::ForceDisplayUpdateOnSite;
    // The flip mode's operations; UpdateVideoSurface2 with the display lock held.
    using CVideoRenderer::FlushVideoSurface2;
    using CVideoRenderer::InitVideoSurface2;
    using CVideoRenderer::UpdateVideoSurface2;
    QZRESULT OnOptimizedVideo(QZRESULT hrConfigure, const QZBitmapInfoHeader& output, QZBitmapInfoHeader& proposed,
                              uint32_t& ulBufferCount) override
    {
        if (onOptimizedVideo)
            return onOptimizedVideo(hrConfigure, output, proposed, ulBufferCount);
        return CVideoRenderer::OnOptimizedVideo(hrConfigure, output, proposed, ulBufferCount);
    }
    void OffOptimizedVideo() override { ++flipModeEnds; }
    // The scheduler's callbacks, counted: in ordinary blit mode they pace the display passes.
    QZRESULT Func() override
    {
        ++schedulerCallbacks;
        return CVideoRenderer::Func();
    }
    bool IsSurface2Active() const { return surface2Active; }
    bool IsVideoMemoryBusy() const { return videoMemoryBusy; }
    bool IsInSurface2Update() const { return inSurface2Update; }
    uint32_t EarlyFrameTolerance() const { return earlyFrameTolerance; }
    bool HasBltPaceMaker() const { return bltPaceMaker != nullptr; }
    // Whether the decode thread was made but has not begun yet: until it begins, the engine's
    // turns decode in its place.
    bool IsDecodeThreadStarting()
    {
        LockDisplay();
        const bool starting = decoderPaceMaker && !decoderThreadRunning;
        UnlockDisplay();
        return starting;
    }
    // The display pass's locks, in their order.
    void LockBoth() { LockDisplay(); }
    void UnlockBoth() { UnlockDisplay(); }
    PassThroughVideoFormat* PassFormat() const { return lastFormat; }
    uint32_t RebufferOnVideo() const { return rebufferOnVideo; }
    IQZValues* StreamHeader() const { return streamHeader; }

    std::atomic<int> schedulerCallbacks{0};
    const char** mimeTypes = nullptr;
    bool decodeThread = true;
    bool withSampleDesc = false;
    int decodesAfterPreSeek = -1;
    int decodesBeforePostSeek = -1;
    int bufferingNotices = 0;
    uint16_t lastBufferingPercent = 0;
    // Replaces the flip set-up hook when set.
    std::function<QZRESULT(QZRESULT, const QZBitmapInfoHeader&, QZBitmapInfoHeader&, uint32_t&)> onOptimizedVideo;
    std::atomic<int> flipModeEnds{0};

private:
    PassThroughVideoFormat* lastFormat = nullptr;
};

}  // namespace video_test
