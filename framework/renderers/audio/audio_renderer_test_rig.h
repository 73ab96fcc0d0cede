// The base audio renderer's unit-test rig: a PcmTestRenderer on the engine's fake media
// platform, started on a recording engine stream, its audio streams recording ones made by the
// rig; headers and 16-bit mono packets whose samples count 8 per millisecond of their time.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/pcm_test_format.h"
#include "tests/support/audio/recording_audio_stream.h"
#include "tests/support/engine/fake_media_platform.h"

namespace audio_test {

class AudioRendererRig {
public:
    AudioRendererRig()
    {
        platform = engine_test::FakeMediaPlatform::Make();
        renderer = new PcmTestRenderer;
        renderer->AddRef();
        renderer->makeStream = [this](IQZAudioStream*& pStream) {
            auto* stream = new RecordingAudioStream;
            stream->AddRef();
            stream->heldEnd = nextHeldEnd;
            if (!nextInitResults.empty()) {
                stream->initResult = nextInitResults.front();
                nextInitResults.erase(nextInitResults.begin());
            }
            streams.push_back(stream);
            stream->AddRef();
            pStream = stream;
            return QZR_OK;
        };
        engineStream = new RecordingEngineStream;
        engineStream->AddRef();
        player = new InertAudioPlayer;
        player->AddRef();
    }
    ~AudioRendererRig()
    {
        renderer->EndStream();
        renderer->Release();
        if (header)
            header->Release();
        for (RecordingAudioStream* stream : streams)
            stream->Release();
        engineStream->Release();
        player->Release();
        platform->Close();
        platform->Release();
    }
    AudioRendererRig(const AudioRendererRig&) = delete;
    AudioRendererRig& operator=(const AudioRendererRig&) = delete;

    IQZValues* NewHeader(std::initializer_list<std::pair<const char*, uint32_t>> props)
    {
        IQZValues* header = nullptr;
        CreateValuesCCF(header, platform);
        for (const auto& [name, value] : props)
            header->SetPropertyULONG32(name, value);
        return header;
    }
    // InitPlugin, StartStream and OnHeader of a mono 8000 Hz stream with the properties (the
    // header is kept).
    QZRESULT Start(std::initializer_list<std::pair<const char*, uint32_t>> props = {})
    {
        EXPECT_EQ(renderer->InitPlugin(platform), QZR_OK);
        EXPECT_EQ(renderer->StartStream(engineStream, player), QZR_OK);
        header = NewHeader(props);
        return renderer->OnHeader(header);
    }
    // A packet of ulMs of PCM at ulTime: sample k holds (ulTime * 8 + k), 8000 Hz mono.
    IQZPacket* Packet(uint32_t ulTime, uint32_t ulMs)
    {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, platform);
        buffer->SetSize(ulMs * 16);
        auto* samples = reinterpret_cast<int16_t*>(buffer->GetBuffer());
        for (uint32_t k = 0; k < ulMs * 8; ++k)
            samples[k] = int16_t(ulTime * 8 + k);
        IQZPacket* packet = nullptr;
        platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        factory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&packet));
        factory->Release();
        packet->Set(buffer, ulTime, 0, 0, 0);
        buffer->Release();
        return packet;
    }
    void Feed(uint32_t ulTime, uint32_t ulMs, int32_t lOffset = 0)
    {
        IQZPacket* packet = Packet(ulTime, ulMs);
        EXPECT_EQ(renderer->OnPacket(packet, lOffset), QZR_OK);
        packet->Release();
    }
    RecordingAudioStream& Stream(size_t i = 0) { return *streams.at(i); }
    // "time/type" of each write into the stream.
    std::vector<std::string> Writes(size_t i = 0)
    {
        std::vector<std::string> out;
        for (const auto& w : Stream(i).writes)
            out.push_back(std::to_string(w.time) + "/" + std::to_string(w.type));
        return out;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    PcmTestRenderer* renderer = nullptr;
    RecordingEngineStream* engineStream = nullptr;
    InertAudioPlayer* player = nullptr;
    IQZCommonClassFactory* factory = nullptr;
    IQZValues* header = nullptr;
    std::vector<RecordingAudioStream*> streams;
    uint32_t nextHeldEnd = 0;
    std::vector<QZRESULT> nextInitResults;
};

} // namespace audio_test
