// The Auvela renderer's unit-test rig: a CAuvelaRenderer on the engine's fake media platform
// with the fake codec bound into the "tarv" row, started on the stand-in engine stream and
// player (a recording IQZErrorMessages); its audio streams are recording ones made by the rig.
// Headers are mono 8000 Hz "Int0" streams of 4 blocks of 40 ms per super block; packets carry
// one block, rule 0 beginning a super block. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_renderer_stand_ins.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/audio/recording_error_messages.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace audio_test {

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

// Renderer is TestAuvelaRenderer or a multi-rate test renderer with the same makeStream hook.
template <class Renderer>
class AuvelaRendererRigOf {
public:
    AuvelaRendererRigOf()
    {
        platform = engine_test::FakeMediaPlatform::Make();
        platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        codec.frameBytes = 10;
        codec.samplesPerBlock = 320;
        renderer = new Renderer;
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
    ~AuvelaRendererRigOf()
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
    AuvelaRendererRigOf(const AuvelaRendererRigOf&) = delete;
    AuvelaRendererRigOf& operator=(const AuvelaRendererRigOf&) = delete;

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
        EXPECT_EQ(renderer->StartStream(engineStream, static_cast<IQZAudioPlayer*>(player)), QZR_OK);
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
    Renderer* renderer = nullptr;
    RecordingErrorMessages* errors = nullptr;
    AuvelaEngineStream* engineStream = nullptr;
    AuvelaTestPlayer* player = nullptr;
    IQZValues* header = nullptr;
    std::vector<AuvelaRecordingStream*> streams;
    bool streamsHaveFactory = true;
};

using AuvelaRendererRig = AuvelaRendererRigOf<TestAuvelaRenderer>;

} // namespace audio_test
