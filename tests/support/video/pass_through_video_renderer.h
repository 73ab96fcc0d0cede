// A test renderer over the base video renderer whose format passes every assembled frame
// through as its decoded frame (counting decoder calls and able to fail with a set error or
// to give frames a sample description), with a settable MIME-type list. Header-only.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"

namespace video_test {

class PassThroughVideoFormat final : public CVideoFormat {
public:
    using CVideoFormat::CVideoFormat;

    CMediaPacket* CreateDecodedPacket(CMediaPacket* pInputFrame) override
    {
        ++decodeCalls;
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

    std::atomic<int> decodeCalls{0};
    QZRESULT failWith = QZR_OK;
    bool withSampleDesc = false;
    bool emptyFrames = false;
    uint32_t step = 1;
    void (*onDecode)() = nullptr;

private:
    static inline int kSampleDesc = 0;
};

// Counted among the live framework objects, as plug-in renderers are.
class PassThroughVideoRenderer final : public CVideoRenderer, public CQZBaseCountingObject {
public:
    CVideoFormat* CreateFormatObject(IQZValues* /*pHeader*/) override
    {
        auto* f = new PassThroughVideoFormat(classFactory, this);
        f->withSampleDesc = withSampleDesc;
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
    PassThroughVideoFormat* PassFormat() const { return lastFormat; }
    IQZValues* StreamHeader() const { return streamHeader; }

    const char** mimeTypes = nullptr;
    bool decodeThread = true;
    bool withSampleDesc = false;

private:
    PassThroughVideoFormat* lastFormat = nullptr;
};

}  // namespace video_test
