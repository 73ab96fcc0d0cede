// CTWXVideoRenderer: the renderer plug-in of Vistrel video streams. It is the base video
// renderer with the Vistrel format object, the crop of the decoder's borders before drawing,
// the codec bandwidths for the engine, and one event-sink slot through which the image-map
// renderer receives the user's events on the video.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/codecs/interface/codec_records.h"
#include "framework/interfaces/qz_bandwidth_lister_interface.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/unknown.h"
#include "framework/video/video_renderer.h"
#include "framework/video/vistrel/tw_sink.h"

class CTWXVideoFormat;
class IQZStreamSource;

class CTWXVideoRenderer : public CVideoRenderer,
                          public CQZBaseCountingObject,
                          public IQZBandwidthLister,
                          public ITWSinkMgr {
public:
    CTWXVideoRenderer() = default;
    ~CTWXVideoRenderer() override;

    // One new renderer with one reference in pOut.
    static QZRESULT KDACreateInstance(IUnknown*& pOut);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CVideoRenderer::AddRef(); }
    uint32_t Release() override { return CVideoRenderer::Release(); }

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT DetachSite() override;
    QZRESULT UpdateStatistics() override;
    QZRESULT UntimedModeNotice(bool bUntimed) override;
    QZRESULT Close() override;
    const char* GetRendererName() override { return "Vistrel"; }
    void GetStreamVersion(uint32_t& ulMajor, uint32_t& ulMinor) override;
    CVideoFormat* CreateFormatObject(IQZValues* pHeader) override;
    void SetupBitmapDefaults(IQZValues* pHeader, QZBitmapInfoHeader& bitmap) override;
    QZRESULT HandleUserEvent(QZxEvent* pEvent, bool& bHandled) override;
    QZRESULT TransformVideo(CMediaPacket*& pFrame, QZxRect& dst, QZxRect& src, bool& bRedraw,
                            const QZBitmapInfoHeader& frame, const QZBitmapInfoHeader& output,
                            bool bSurface2) override;
    // A picture still held by the decoder goes to the flip surface as the three planes its
    // record describes; anything else as the base sends it.
    QZRESULT TransferOptimizedVideo(IQZVideoSurface2* pSurface2, QZVideoMemory& memory, CMediaPacket* pFrame,
                                    const QZBitmapInfoHeader& output, const QZxRect& dst, const QZxRect& src,
                                    const QZVideoSourcePlanes* pSource) override;
    QZRESULT InitExtraStats() override;

    // IQZBandwidthLister.
    QZRESULT GetBandwidthInfo(IQZValues* pValues) override;
    // ITWSinkMgr.
    QZRESULT AddTWEventSink(ITWSink* pSink) override;
    QZRESULT GetSiteSize(QZxRect& rect) override;
    QZRESULT GetOriginalSize(QZxRect& rect) override;

    // Packs a decoder-held I420 picture (planes described in segments 2 to 4) into pDest.
    static QZRESULT DepitchI40Image(uint8_t* pDest, const QZCODEC_DATA* pRecord, const QZBitmapInfoHeader* pHeader);

    // What the format and the decoder adapter use of the renderer.
    IUnknown* Context() const { return context; }
    IQZPreferences* Preferences() const { return preferences; }
    IQZValues* StreamHeader() const { return streamHeader; }
    // The source of the renderer's stream with a reference, or null.
    IQZStreamSource* StreamSource() const;
    bool UseSurface2() const { return useSurface2; }
    bool KeyFrameRequestSent() const { return keyFrameRequestSent; }
    CQZMemoryAllocator* OutputAllocator() const { return outputAllocator; }
    // Takes over the allocator (with a reference) and releases the one before.
    void SetOutputAllocator(CQZMemoryAllocator* pAllocator);
    void SetBorders(uint32_t ulLeft, uint32_t ulRight, uint32_t ulTop, uint32_t ulBottom);
    uint32_t BorderLeft() const { return borderLeft; }
    uint32_t BorderRight() const { return borderRight; }
    uint32_t BorderTop() const { return borderTop; }
    uint32_t BorderBottom() const { return borderBottom; }
    void SetStatisticText(uint32_t ulEntry, const char* pszText);
    void SetStatisticNumber(uint32_t ulEntry, int32_t lValue);
    CTWXVideoFormat* TWXFormat() const { return twxFormat; }
    ITWSink* EventSink() const { return eventSink; }

protected:
    // The format object of a stream; derived renderers may make another kind.
    virtual CTWXVideoFormat* NewTWXFormat();

private:
    void AddCodec(IQZValues* pValues, const char* pszCodec, uint32_t ulBandwidth, uint32_t ulPriority,
                  uint32_t ulIndex);
    void ReleaseFormat();

    ITWSink* eventSink = nullptr;
    CTWXVideoFormat* twxFormat = nullptr;
    CQZMemoryAllocator* outputAllocator = nullptr;
    uint32_t borderLeft = 0;
    uint32_t borderRight = 0;
    uint32_t borderTop = 0;
    uint32_t borderBottom = 0;
};

// The Vistrel renderer's create entry.
QZRESULT TWXCreateVideoRenderer(IUnknown*& pOut);
// Fills the engine's Vistrel renderer hook with the create entry.
void InstallVistrelRenderer();
