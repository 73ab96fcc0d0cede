// A format object for the base audio renderer's tests: its packets carry raw 16-bit PCM, each
// decoded as one frame at the packet's time; it answers scripted decode results first (one per
// decode call, such as QZR_NO_DATA or failures), and from a given packet time on its decoded
// format changes. PcmTestRenderer makes it, and can take its audio streams from the test.
// Header-only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "framework/renderers/audio/audio_renderer.h"
#include "tests/support/audio/pcm_test_writer.h"

namespace audio_test {

class PcmTestFormat final : public CAudioFormat {
public:
    PcmTestFormat(IQZCommonClassFactory* pFactory, CAudioRenderer* pRenderer) : CAudioFormat(pFactory, pRenderer) {}

    void Reset() override
    {
        ++resets;
        CAudioFormat::Reset();
    }
    bool CanChangeAudioStream() override { return canChange; }

    std::deque<QZRESULT> scriptedResults;
    bool canChange = true;
    // From the packet of each time on, frames are decoded in that format.
    std::map<uint32_t, QZAudioFormat> formatAt;
    std::vector<bool> flushes;
    int resets = 0;
    // When set, each packet's PCM is rewritten as the ramp of its time (PcmTestWriter::RampAt of
    // the frame counted from time 0 at this rate, in every channel of the packet's format), for
    // packets from sources that carry filler bytes.
    uint32_t rampRate = 0;

protected:
    CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket) override
    {
        IQZBuffer* buffer = pPacket ? pPacket->GetBuffer() : nullptr;
        if (!buffer)
            return nullptr;
        if (rampRate)
            FillRamp(pPacket->GetTime(), buffer);
        auto* packet = new CMediaPacket;
        packet->SetBuffer(buffer, buffer->GetBuffer(), buffer->GetSize(), buffer->GetSize(), MDPCKT_USES_IQZBUFFER_FLAG);
        buffer->Release();
        packet->time = pPacket->GetTime();
        return packet;
    }
    void FillRamp(uint32_t ulTime, IQZBuffer* pBuffer)
    {
        QZAudioFormat current;
        GetAudioFormat(current);
        const auto it = formatAt.upper_bound(ulTime);
        if (it != formatAt.begin() && !formatAt.empty())
            current.uChannels = std::prev(it)->second.uChannels;
        const uint32_t channels = current.uChannels ? current.uChannels : 1;
        auto* samples = reinterpret_cast<int16_t*>(pBuffer->GetBuffer());
        const int64_t first = int64_t(ulTime) * rampRate / 1000;
        for (uint32_t i = 0; i < pBuffer->GetSize() / 2; ++i)
            samples[i] = PcmTestWriter::RampAt(first + i / channels);
    }
    QZRESULT DecodeAudioData(QZAudioData& record, bool bFlush) override
    {
        flushes.push_back(bFlush);
        if (!scriptedResults.empty()) {
            const QZRESULT res = scriptedResults.front();
            scriptedResults.pop_front();
            return res;
        }
        CMediaPacket* packet = GetAudioPacket();
        if (!packet)
            return QZR_NO_DATA;
        if (const auto it = formatAt.find(packet->time); it != formatAt.end() && m_pFormat) {
            QZAudioFormat next = it->second;
            const uint32_t p = next.ulSamplesPerSec * next.uBitsPerSample * next.uChannels;
            next.ulMaxBlockSize = ((p * 200) / 8000 + (next.uChannels * next.uBitsPerSample) / 8) % 65536;
            *m_pFormat = next;
        }
        record.pData = static_cast<IQZBuffer*>(packet->buffer);
        record.pData->AddRef();
        record.ulAudioTime = packet->time;
        CMediaPacket::DeletePacket(packet);
        return QZR_OK;
    }
};

class PcmTestRenderer final : public CAudioRenderer {
public:
    // When set, the renderer's audio streams come from here instead of the audio player.
    std::function<QZRESULT(IQZAudioStream*& pStream)> makeStream;
    std::function<void(PcmTestFormat&)> configureFormat;
    // The last format object made (held by the renderer).
    PcmTestFormat* format = nullptr;
    int removeCalls = 0;
    int dryNotifications = 0;

    QZRESULT OnDryNotification(uint32_t ulCurrentTime, uint32_t ulMinimumDuration) override
    {
        ++dryNotifications;
        return CAudioRenderer::OnDryNotification(ulCurrentTime, ulMinimumDuration);
    }

    CAudioFormat* CreateFormatObject(IQZValues*) override
    {
        IQZCommonClassFactory* factory = nullptr;
        if (GetContext())
            GetContext()->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        format = new PcmTestFormat(factory, this);
        if (factory)
            factory->Release();
        format->AddRef();
        if (configureFormat)
            configureFormat(*format);
        return format;
    }

protected:
    QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream) override
    {
        return makeStream ? makeStream(pStream) : CAudioRenderer::CreatePlayerAudioStream(pStream);
    }
    void RemovePlayerAudioStreams() override
    {
        ++removeCalls;
        if (!makeStream)
            CAudioRenderer::RemovePlayerAudioStreams();
    }
};

} // namespace audio_test
