// The Auvela renderer's unit-test rig: a CAuvelaRenderer on the engine's fake media platform
// with the fake codec bound into the "tarv" row, started on a recording engine stream (rebuffer
// reports, granularity, rule disabling) and a player answering a recording IQZErrorMessages;
// its audio streams are recording ones made by the rig. Headers are mono 8000 Hz "Int0"
// streams of 4 blocks of 40 ms per super block; packets carry one block, rule 0 beginning a
// super block. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/audio/renderers/auvela_renderer.h"
#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/audio/recording_error_messages.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace audio_test {

// An audio stream that records writes (refusing them on cue), answers a write without data
// with the end of what it holds, and counts its time-sync registrations. With a factory it
// also answers IQZCommonClassFactory, as the real stream does.
class AuvelaRecordingStream final : public IQZAudioStream,
                                    public IQZAudioStream2,
                                    public IQZAuvelaSync,
                                    public IQZCommonClassFactory {
public:
    struct WriteRecord {
        uint32_t time;
        uint32_t type;
        uint32_t bytes;
        int16_t firstSample;
        QZRESULT result;
    };
    explicit AuvelaRecordingStream(IQZCommonClassFactory* pFactory) : m_pFactory(pFactory) {}

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioStream), QZ_QI_ENTRY(IQZAudioStream),
                                      QZ_QI_ENTRY(IQZAudioStream2), QZ_QI_ENTRY(IQZAuvelaSync),
                                      QZInterfaceEntry{&IID_IQZCommonClassFactory,
                                                       m_pFactory ? static_cast<IQZCommonClassFactory*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~AuvelaRecordingStream() = default;

    QZRESULT Init(const QZAudioFormat& f, IQZValues*) override
    {
        format = f;
        return initResult;
    }
    QZRESULT Write(QZAudioData* pData) override
    {
        if (!pData->pData) {
            pData->ulAudioTime = heldEnd;
            ++probes;
            return QZR_OK;
        }
        QZRESULT result = QZR_OK;
        if (!refusals.empty()) {
            result = refusals.front();
            refusals.pop_front();
        }
        int16_t first = 0;
        if (pData->pData->GetSize() >= 2)
            std::memcpy(&first, pData->pData->GetBuffer(), 2);
        writes.push_back({pData->ulAudioTime, pData->ulType, pData->pData->GetSize(), first, result});
        if (QZ_SUCCEEDED(result) && format.ulSamplesPerSec) {
            const uint32_t perSecond = format.ulSamplesPerSec * format.uChannels * (format.uBitsPerSample / 8);
            const uint32_t end = pData->ulAudioTime + pData->pData->GetSize() * 1000 / perSecond;
            if (int32_t(end - heldEnd) > 0)
                heldEnd = end;
        }
        return result;
    }
    QZRESULT AddPreMixHook(IQZAudioHook*, bool) override { return QZR_OK; }
    QZRESULT RemovePreMixHook(IQZAudioHook*) override { return QZR_OK; }
    QZRESULT AddDryNotification(IQZDryNotification* pSink) override
    {
        sink = pSink;
        return QZR_OK;
    }
    IQZValues* GetStreamInfo() override { return nullptr; }
    IQZVolume* GetAudioVolume() override { return nullptr; }
    QZRESULT RemoveDryNotification(IQZDryNotification* pSink) override
    {
        if (sink == pSink)
            sink = nullptr;
        return QZR_OK;
    }
    QZRESULT GetAudioFormat(QZAudioFormat* pFormat) override
    {
        *pFormat = format;
        return QZR_OK;
    }
    QZRESULT Register() override
    {
        ++registers;
        registered = true;
        return QZR_OK;
    }
    QZRESULT UnRegister() override
    {
        ++unregisters;
        registered = false;
        return QZR_OK;
    }
    QZRESULT FudgeTimestamp(uint32_t, uint32_t ulTimestamp) override
    {
        fudged.push_back(ulTimestamp);
        return QZR_OK;
    }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        return m_pFactory->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return m_pFactory->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }

    // "time/type" of each write.
    std::vector<std::string> Writes() const
    {
        std::vector<std::string> out;
        for (const WriteRecord& w : writes)
            out.push_back(std::to_string(w.time) + "/" + std::to_string(w.type));
        return out;
    }

    QZAudioFormat format;
    QZRESULT initResult = QZR_OK;
    std::deque<QZRESULT> refusals;
    uint32_t heldEnd = 0;
    std::vector<WriteRecord> writes;
    std::vector<uint32_t> fudged;
    IQZDryNotification* sink = nullptr;
    bool registered = false;
    int registers = 0;
    int unregisters = 0;
    int probes = 0;

private:
    IQZCommonClassFactory* m_pFactory;
};

// The engine's stream: rebuffer reports, granularity and the rule subscription it passes on.
class AuvelaEngineStream final : public IQZStream2, public IQZASMStream2 {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream2),
                                      QZInterfaceEntry{&IID_IQZASMStream2,
                                                       answersRules ? static_cast<IQZASMStream2*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~AuvelaEngineStream() = default;

    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*& pRenderer) override
    {
        pRenderer = nullptr;
        return QZR_FAIL;
    }
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        pSource = nullptr;
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    const char* GetStreamType() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        reports.push_back("stream " + std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    QZRESULT SetGranularity(uint32_t ulGranularity) override
    {
        granularities.push_back(ulGranularity);
        return QZR_OK;
    }
    QZRESULT ReportAudioRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        reports.push_back(std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

    QZRESULT AddStreamSink(IQZASMStreamSink*) override { return QZR_OK; }
    QZRESULT RemoveStreamSink(IQZASMStreamSink*) override { return QZR_OK; }
    QZRESULT Subscribe(uint16_t) override { return QZR_OK; }
    QZRESULT Unsubscribe(uint16_t) override { return QZR_OK; }
    QZRESULT Disable(uint16_t unRule) override
    {
        disabled.push_back(unRule);
        return QZR_OK;
    }
    QZRESULT Enable(uint16_t) override { return QZR_OK; }
    QZRESULT ReCompute() override
    {
        ++recomputes;
        return recomputeResult;
    }
    int32_t IsEnabled(uint16_t) override { return 1; }
    QZRESULT LockSubscriptions() override { return QZR_OK; }
    QZRESULT UnlockSubscriptions() override { return QZR_OK; }
    bool AreSubscriptionsLocked() override { return false; }

    std::vector<std::string> reports;
    std::vector<uint32_t> granularities;
    std::vector<uint16_t> disabled;
    int recomputes = 0;
    QZRESULT recomputeResult = QZR_OK;
    bool answersRules = true;
};

// The player as the renderer asks it: the audio player and the error messages.
class AuvelaTestPlayer final : public IQZAudioPlayer {
public:
    explicit AuvelaTestPlayer(RecordingErrorMessages* pErrors) : m_pErrors(pErrors) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZErrorMessages))
            return m_pErrors->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer), QZ_QI_ENTRY(IQZAudioPlayer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~AuvelaTestPlayer() = default;

    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    uint32_t GetCurrentPlayBackTime() override { return 0; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return 0; }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }

private:
    RecordingErrorMessages* m_pErrors;
};

// The renderer with its audio streams made by the test, and its hooks within reach.
class TestAuvelaRenderer final : public CAuvelaRenderer {
public:
    std::function<QZRESULT(IQZAudioStream*&)> makeStream;

    using CAuvelaRenderer::CalculateMaxTimeStamp;
    using CAuvelaRenderer::QueueUnregisterSync;

protected:
    QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream) override { return makeStream(pStream); }
};

inline AuvelaV5Fields AuvelaMonoFields(uint32_t ulRate = 8000, uint16_t unChannels = 1)
{
    AuvelaV5Fields fields;
    fields.interleaverId = "Int0";
    fields.interleaveFactor = 4;
    fields.blockSize = 10;
    fields.frameSize = 10;
    fields.bytesPerMinute = 15000;
    fields.sampleRate = uint16_t(ulRate);
    fields.actualSampleRate = uint16_t(ulRate);
    fields.channels = unChannels;
    return fields;
}

class AuvelaRendererRig {
public:
    AuvelaRendererRig()
    {
        platform = engine_test::FakeMediaPlatform::Make();
        platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        codec.frameBytes = 10;
        codec.samplesPerBlock = 320;
        renderer = new TestAuvelaRenderer;
        renderer->AddRef();
        renderer->makeStream = [this](IQZAudioStream*& pStream) {
            auto* stream = new AuvelaRecordingStream(streamsHaveFactory ? factory : nullptr);
            stream->AddRef();
            streams.push_back(stream);
            stream->AddRef();
            pStream = stream;
            return QZR_OK;
        };
        errors = new RecordingErrorMessages;
        errors->AddRef();
        engineStream = new AuvelaEngineStream;
        engineStream->AddRef();
        player = new AuvelaTestPlayer(errors);
        player->AddRef();
    }
    ~AuvelaRendererRig()
    {
        renderer->EndStream();
        renderer->Release();
        if (header)
            header->Release();
        for (AuvelaRecordingStream* stream : streams)
            stream->Release();
        engineStream->Release();
        player->Release();
        errors->Release();
        factory->Release();
        platform->Close();
        platform->Release();
    }
    AuvelaRendererRig(const AuvelaRendererRig&) = delete;
    AuvelaRendererRig& operator=(const AuvelaRendererRig&) = delete;

    IQZBuffer* Buffer(const AuvelaBytes& bytes)
    {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, platform);
        buffer->Set(bytes.data(), uint32_t(bytes.size()));
        return buffer;
    }
    // A stream header: the opaque data, the rule flags (rule 0 begins a super block unless
    // given) and number properties.
    IQZValues* NewHeader(const AuvelaBytes& opaque, std::vector<std::pair<const char*, uint32_t>> props = {},
                         std::vector<uint16_t> ruleFlags = {EW_RULE_FLAG_SUPER_BLOCK_START, 0})
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, platform);
        if (!opaque.empty()) {
            IQZBuffer* buffer = Buffer(opaque);
            values->SetPropertyBuffer("OpaqueData", buffer);
            buffer->Release();
        }
        if (!ruleFlags.empty()) {
            IQZBuffer* buffer = Buffer(AuvelaRuleFlags(ruleFlags));
            values->SetPropertyBuffer("KDFF 1.0 Flags", buffer);
            buffer->Release();
        }
        for (const auto& [name, value] : props)
            values->SetPropertyULONG32(name, value);
        return values;
    }
    // InitPlugin, StartStream and OnHeader (the header is kept).
    QZRESULT Start(const AuvelaBytes& opaque, std::vector<std::pair<const char*, uint32_t>> props = {},
                   std::vector<uint16_t> ruleFlags = {EW_RULE_FLAG_SUPER_BLOCK_START, 0})
    {
        EXPECT_EQ(renderer->InitPlugin(platform), QZR_OK);
        EXPECT_EQ(renderer->StartStream(engineStream, player), QZR_OK);
        if (header)
            header->Release();
        header = NewHeader(opaque, std::move(props), std::move(ruleFlags));
        return renderer->OnHeader(header);
    }
    QZRESULT StartMono(std::vector<std::pair<const char*, uint32_t>> props = {})
    {
        return Start(AuvelaHeaderV5(AuvelaMonoFields()), std::move(props));
    }
    IQZPacket* Packet(uint32_t ulTime, uint16_t unRule, bool bLost = false, const AuvelaBytes& payload = AuvelaBytes(10, 0x5A))
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
        IQZBuffer* buffer = bLost ? nullptr : Buffer(payload);
        packet->Set(buffer, ulTime, 0, 0, unRule);
        if (bLost)
            packet->SetAsLost();
        if (buffer)
            buffer->Release();
        return packet;
    }
    QZRESULT Feed(uint32_t ulTime, uint16_t unRule, bool bLost = false, int32_t lOffset = 0)
    {
        IQZPacket* packet = Packet(ulTime, unRule, bLost);
        const QZRESULT res = renderer->OnPacket(packet, lOffset);
        packet->Release();
        return res;
    }
    // Super blocks of 4 packets from ulFirst, 40 ms apart; rules ulRule (begins) and ulRule + 1.
    void FeedSuperBlocks(uint32_t ulFirst, uint32_t ulCount, uint16_t unRule = 0)
    {
        for (uint32_t k = 0; k < ulCount * 4; ++k)
            Feed(ulFirst + 40 * k, k % 4 == 0 ? unRule : uint16_t(unRule + 1));
    }
    AuvelaRecordingStream& Stream(size_t i = 0) { return *streams.at(i); }
    size_t WriteCount() const
    {
        size_t n = 0;
        for (const AuvelaRecordingStream* stream : streams)
            n += stream->writes.size();
        return n;
    }
    // Dry requests at the end of the written audio, as the mix makes them, until the time is
    // written or a request writes nothing; the last answer.
    QZRESULT DrainTo(uint32_t ulUntil, uint32_t ulStep = 40)
    {
        QZRESULT res = QZR_OK;
        for (int guard = 0; guard < 10000; ++guard) {
            const uint32_t latest = renderer->LatestStreamTime() == 0xFFFFFFFF ? 0 : renderer->LatestStreamTime();
            if (int32_t(latest - ulUntil) >= 0)
                break;
            const size_t before = WriteCount();
            res = renderer->OnDryNotification(latest, ulStep);
            if (WriteCount() == before)
                break;
        }
        return res;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    IQZCommonClassFactory* factory = nullptr;
    FakeCodecEntries codec;
    TestAuvelaRenderer* renderer = nullptr;
    RecordingErrorMessages* errors = nullptr;
    AuvelaEngineStream* engineStream = nullptr;
    AuvelaTestPlayer* player = nullptr;
    IQZValues* header = nullptr;
    std::vector<AuvelaRecordingStream*> streams;
    bool streamsHaveFactory = true;
};

} // namespace audio_test
