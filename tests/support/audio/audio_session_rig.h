// A session under test: made with the test context, its devices made as FakeAudioDevice and its
// players as RecordingAudioPlayer, with helpers that add players with scripted streams and set
// the session up and playing. Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_session.h"
#include "tests/support/audio/audio_session_test_context.h"
#include "tests/support/audio/fake_audio_device.h"
#include "tests/support/audio/recording_audio_player.h"
#include "tests/support/audio/scripted_mix_stream.h"

namespace audio_test {

class AudioSessionRig {
public:
    AudioSessionRig()
    {
        CQZAudioDevice::SetFactory([this]() -> CQZAudioDevice* {
            if (!makesDevices)
                return nullptr;
            device = new FakeAudioDevice;
            // The rig keeps every device it made, so tests can look at one the session let go.
            device->AddRef();
            madeDevices.push_back(device);
            configureDevice(*device);
            return device;
        });
        QZSetAudioPlayerFactory([this](CQZAudioSession* pSession) -> CQZAudioPlayer* {
            auto* player = new RecordingAudioPlayer(pSession);
            player->initializeResult = playerInitResult;
            return player;
        });
        session = new CQZAudioSession;
        session->AddRef();
    }
    ~AudioSessionRig()
    {
        session->Close();
        session->Release();
        for (FakeAudioDevice* made : madeDevices)
            made->Release();
        CQZAudioDevice::SetFactory(nullptr);
        QZSetAudioPlayerFactory(nullptr);
    }
    AudioSessionRig(const AudioSessionRig&) = delete;
    AudioSessionRig& operator=(const AudioSessionRig&) = delete;

    QZRESULT Init()
    {
        const QZRESULT r = session->Init(&context);
        session->SetCoreMutex(context.coreMutex);
        return r;
    }
    // A player of the format with one stream per sample value (the session keeps it).
    RecordingAudioPlayer* AddPlayer(std::vector<int16_t> values = {1000}, QZAudioFormat format = {2, 16, 48000, 9600})
    {
        CQZAudioPlayer* created = nullptr;
        if (QZ_FAILED(session->CreateAudioPlayer(created)) || !created)
            return nullptr;
        auto* player = static_cast<RecordingAudioPlayer*>(created);
        player->format = format;
        for (int16_t v : values) {
            auto* stream = new ScriptedMixStream(v);
            player->AddStream(stream);
            streams.push_back(stream);
        }
        created->Release();
        players.push_back(player);
        return player;
    }
    // Granularity 50 and Setup with audio.
    QZRESULT SetUp()
    {
        session->SetGranularity(50);
        return session->Setup(true);
    }
    // Set up and resumed by the first player.
    QZRESULT Start()
    {
        const QZRESULT r = SetUp();
        if (QZ_FAILED(r))
            return r;
        return session->Resume(players.empty() ? nullptr : players.front(), false);
    }

    AudioSessionTestContext context;
    CQZAudioSession* session = nullptr;
    FakeAudioDevice* device = nullptr;
    bool makesDevices = true;
    std::function<void(FakeAudioDevice&)> configureDevice = [](FakeAudioDevice&) {};
    QZRESULT playerInitResult = QZR_OK;
    std::vector<FakeAudioDevice*> madeDevices;
    std::vector<RecordingAudioPlayer*> players;
    std::vector<ScriptedMixStream*> streams;
};

} // namespace audio_test
