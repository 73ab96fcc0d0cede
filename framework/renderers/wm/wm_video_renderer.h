// CWMVideoRenderer: the Windows Media video renderer, the base video renderer with its own
// identity, the allocator of decoded frames and a decode-speed measure that holds back the
// pushdown it reports while decoding runs slow.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/video/video_renderer.h"

inline constexpr const char* kWMRightsNotice =
    "Portions use licensed Windows Media decoder technology; used under licence.";

class CWMVideoRenderer : public CVideoRenderer {
public:
    static QZRESULT KDACreateInstance(IUnknown** ppOut);
    static const char* const m_ppszStreamMimeTypes[];

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT EndStream() override;
    QZRESULT GetCurrentPushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames) override;
    const char* GetRendererName() override { return "Windows Media Video"; }
    CVideoFormat* CreateFormatObject(IQZValues* pHeader) override;
    void SetupBitmapDefaults(IQZValues* pHeader, QZBitmapInfoHeader& bitmap) override;

    QZRESULT GetOutputAllocator(IQZ20MemoryAllocator** ppAllocator);
    QZRESULT SetOutputAllocator(IQZ20MemoryAllocator* pAllocator);
    void SetDecodeTimeRatio(double dRatio) { m_dDecodeTimeRatio.store(dRatio); }
    double DecodeTimeRatio() const { return m_dDecodeTimeRatio.load(); }

    IUnknown* Context() const { return context; }
    // How far a frame time lies ahead of play-back (negative when late), and whether the
    // renderer is playing: the format's lateness decisions.
    virtual int32_t TimeAhead(uint32_t ulTime) { return ComputeTimeAhead(ulTime, 0, nullptr); }
    virtual bool IsPlayingNow() { return playState == VIDEO_PLAYING; }
    // The play-back time in ms.
    uint32_t PlaybackTime() { return smoother ? uint32_t(-ComputeTimeAhead(0, 0, nullptr)) : 0; }

protected:
    ~CWMVideoRenderer() override;
    // The pushdown the base reports, before the decode-speed rule.
    virtual QZRESULT BasePushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames)
    {
        return CVideoRenderer::GetCurrentPushdown(ulPushdownMs, ulNumFrames);
    }

private:
    IQZ20MemoryAllocator* m_pOutputAllocator = nullptr;
    std::atomic<double> m_dDecodeTimeRatio{0.0};
};

QZRESULT WMVRenderCreateInstance(IUnknown*& pOut);
