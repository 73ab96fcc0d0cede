// An audio renderer stand-in for end-to-end tests through the engine: a plug-in and renderer
// that, when its stream starts, makes an audio stream on the player's audio player (16-bit PCM
// of its rate and channels) and writes, for every packet, the PcmTestWriter ramp of the packet's
// time (or a constant level) for the packet interval (the first after the start or a seek timed); a stream running
// dry waits for the next packet (QZR_WOULD_BLOCK) until the last has come. When its stream ends
// it removes the audio stream. Its steps are logged by name. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/audio/audio_player.h"
#include "framework/audio/audio_stream.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "tests/support/audio/pcm_test_writer.h"
#include "tests/support/plugin_info_stand_in.h"

namespace audio_test {

class PcmStreamRenderer final : public IQZPlugin, public IQZRenderer, public IQZDryNotification {
public:
    // The context makes the buffers; every packet stands for ulPacketMs of sound: the ramp, or
    // every sample at the level when one is given.
    PcmStreamRenderer(IUnknown* pContext, uint32_t ulRate, uint16_t uChannels, uint32_t ulPacketMs, int16_t nLevel = 0)
        : writer(pContext, ulRate, uChannels),
          m_pContext(pContext),
          m_ulRate(ulRate),
          m_uChannels(uChannels),
          m_ulPacketMs(ulPacketMs),
          m_nLevel(nLevel)
    {
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZRenderer),
                                      QZ_QI_ENTRY(IQZDryNotification)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return Log("InitPlugin"); }
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t&) override
    {
        static const char* types[] = {"audio/x-qj-auvela", nullptr};
        ppMimeTypes = types;
        return QZR_OK;
    }
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override
    {
        Log("StartStream");
        IQZAudioPlayer* audio = nullptr;
        if (!pPlayer || QZ_FAILED(pPlayer->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&audio))) || !audio)
            return QZR_FAIL;
        auto* player = dynamic_cast<QZAudioPlayer*>(audio);
        QZRESULT r = player ? player->CreateAudioStream(stream) : QZR_FAIL;
        if (QZ_SUCCEEDED(r) && stream) {
            m_pPlayer = player;
            m_pPlayer->AddRef();
            // The engine stream's own header: the source finds its audio streams by it and
            // tells them to play or pause through its "Resumed".
            IQZValues* header = pStream ? pStream->GetHeader() : nullptr;
            r = stream->Init(QZAudioFormat{m_uChannels, 16, m_ulRate, 0}, header);
            QZReleaseAndNull(header);
            if (QZ_SUCCEEDED(r))
                r = stream->AddDryNotification(this);
        }
        audio->Release();
        return r;
    }
    QZRESULT EndStream() override
    {
        Log("EndStream");
        if (stream)
            stream->RemoveDryNotification(this);
        if (stream && m_pPlayer) {
            IUnknown* streams[] = {static_cast<CQZAudioStream*>(stream)};
            m_pPlayer->ManageAudioStreams(streams, 1, QZ_AUDIO_STREAMS_REMOVE, 0);
        }
        QZReleaseAndNull(stream);
        QZReleaseAndNull(m_pPlayer);
        return QZR_OK;
    }
    QZRESULT OnHeader(IQZValues*) override { return Log("OnHeader"); }
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t) override
    {
        const uint32_t ulTime = pPacket->GetTime();
        packetTimes.push_back(ulTime);
        // The first buffer after the start or a seek is timed, the ones after it continuous.
        const uint32_t ulType = m_bNextTimed ? 2 : 0;
        writeResults.push_back(!stream ? QZR_UNEXPECTED
                               : m_nLevel ? WriteLevel(ulTime, ulType)
                                          : writer.WriteRamp(stream, ulTime, m_ulPacketMs, ulType));
        m_bNextTimed = false;
        m_ulWrittenEnd = ulTime + m_ulPacketMs;
        return QZR_OK;
    }
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t, uint32_t ulNewTime) override
    {
        m_bNextTimed = true;
        return Log("OnPreSeek " + std::to_string(ulNewTime));
    }
    QZRESULT OnPostSeek(uint32_t, uint32_t ulNewTime) override { return Log("OnPostSeek " + std::to_string(ulNewTime)); }
    QZRESULT OnPause(uint32_t) override { return Log("OnPause"); }
    QZRESULT OnBegin(uint32_t) override { return Log("OnBegin"); }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override
    {
        ulFlags = 0;
        pBuffer = nullptr;
        return QZR_OK;
    }
    QZRESULT OnEndofPackets() override
    {
        m_bEnded = true;
        return Log("OnEndofPackets");
    }
    // A stream running short of what is still to come waits for the next packet, as a decoder
    // that has nothing decoded yet; short of what was written already (a rewind), or after the
    // last packet, it is let go on without.
    QZRESULT OnDryNotification(uint32_t ulTime, uint32_t) override
    {
        ++dryCalls;
        return m_bEnded || static_cast<int32_t>(ulTime - m_ulWrittenEnd) < 0 ? QZR_OK : QZR_WOULD_BLOCK;
    }

    PcmTestWriter writer;
    // The audio stream while the renderer's stream runs (held).
    QZAudioStream* stream = nullptr;
    std::vector<uint32_t> packetTimes;
    std::vector<QZRESULT> writeResults;
    std::vector<std::string> log;
    int dryCalls = 0;

private:
    virtual ~PcmStreamRenderer()
    {
        QZReleaseAndNull(stream);
        QZReleaseAndNull(m_pPlayer);
    }
    QZRESULT WriteLevel(uint32_t ulTime, uint32_t ulType)
    {
        const int64_t frames = writer.FrameAt(ulTime + m_ulPacketMs) - writer.FrameAt(ulTime);
        IQZBuffer* buffer = nullptr;
        if (QZ_FAILED(CreateBufferCCF(buffer, m_pContext)) || !buffer ||
            QZ_FAILED(buffer->SetSize(static_cast<uint32_t>(frames * m_uChannels * 2)))) {
            QZReleaseAndNull(buffer);
            return QZR_OUTOFMEMORY;
        }
        std::fill_n(reinterpret_cast<int16_t*>(buffer->GetBuffer()), frames * m_uChannels, m_nLevel);
        QZAudioData data{buffer, ulTime, ulType};
        const QZRESULT r = stream->Write(&data);
        buffer->Release();
        return r;
    }
    QZRESULT Log(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }

    QZAudioPlayer* m_pPlayer = nullptr;
    IUnknown* m_pContext;
    uint32_t m_ulRate;
    uint16_t m_uChannels;
    uint32_t m_ulPacketMs;
    int16_t m_nLevel;
    bool m_bNextTimed = true;
    bool m_bEnded = false;
    uint32_t m_ulWrittenEnd = 0;
};

} // namespace audio_test
