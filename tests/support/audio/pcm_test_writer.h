// A renderer stand-in for audio streams: it writes timed 16-bit buffers of a ramp whose
// samples tell their time (every channel of frame n holds n modulo 32768, n counted from time
// 0 at the stream's rate), and answers dry notifications by writing what is asked for, or with
// QZR_WOULD_BLOCK while told to. Header-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/runtime/factory_conveniences.h"

namespace audio_test {

class PcmTestWriter final : public IQZDryNotification {
public:
    // The context makes the buffers.
    PcmTestWriter(IUnknown* pContext, uint32_t ulRate, uint16_t uChannels)
        : m_pContext(pContext), m_ulRate(ulRate), m_uChannels(uChannels)
    {
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZDryNotification), QZ_QI_ENTRY(IQZDryNotification)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }

    // The ramp value of a frame.
    static int16_t RampAt(int64_t frame) { return static_cast<int16_t>(frame & 0x7FFF); }
    int64_t FrameAt(uint32_t ulMs) const { return static_cast<int64_t>(ulMs) * m_ulRate / 1000; }

    // A buffer of ulMs of the ramp starting at ulTime (type 0 continuous, 2 timed).
    IQZBuffer* MakeRamp(uint32_t ulTime, uint32_t ulMs)
    {
        IQZBuffer* buffer = nullptr;
        const int64_t first = FrameAt(ulTime);
        const int64_t frames = (static_cast<int64_t>(ulTime) + ulMs) * m_ulRate / 1000 - first;
        if (QZ_FAILED(CreateBufferCCF(buffer, m_pContext)) || !buffer ||
            QZ_FAILED(buffer->SetSize(static_cast<uint32_t>(frames * m_uChannels * 2)))) {
            if (buffer)
                buffer->Release();
            return nullptr;
        }
        auto* samples = reinterpret_cast<int16_t*>(buffer->GetBuffer());
        for (int64_t f = 0; f < frames; ++f) {
            for (uint16_t c = 0; c < m_uChannels; ++c)
                samples[f * m_uChannels + c] = RampAt(first + f);
        }
        return buffer;
    }
    // Writes ulMs of the ramp at ulTime; the stream's answer.
    QZRESULT WriteRamp(IQZAudioStream* pStream, uint32_t ulTime, uint32_t ulMs, uint32_t ulType = 0)
    {
        IQZBuffer* buffer = MakeRamp(ulTime, ulMs);
        if (!buffer)
            return QZR_OUTOFMEMORY;
        QZAudioData data{buffer, ulTime, ulType};
        const QZRESULT r = pStream->Write(&data);
        buffer->Release();
        return r;
    }

    // Asked for more: writes the missing time (whole ms, at least the minimum) unless blocked.
    QZRESULT OnDryNotification(uint32_t ulCurrentStreamTime, uint32_t ulMinimumDurationRequired) override
    {
        dryCalls.push_back({ulCurrentStreamTime, ulMinimumDurationRequired});
        if (wouldBlock)
            return QZR_WOULD_BLOCK;
        if (!stream)
            return QZR_OK;
        return WriteRamp(stream, ulCurrentStreamTime, ulMinimumDurationRequired);
    }

    struct DryCall {
        uint32_t time;
        uint32_t minimum;
    };
    // The stream dry notifications write into (not referenced).
    IQZAudioStream* stream = nullptr;
    bool wouldBlock = false;
    std::vector<DryCall> dryCalls;
    std::atomic<int32_t> refs{0};

private:
    IUnknown* m_pContext;
    uint32_t m_ulRate;
    uint16_t m_uChannels;
};

} // namespace audio_test
