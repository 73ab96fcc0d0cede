// The real audio road of the end-to-end renderer tests: a media platform on the test clock, a
// fake engine over it, the audio session with the platform's core mutex and its audio player,
// the recording error messages, and the engine's player and stream as a renderer sees them.
// A test fixture derives from it, opens it in SetUp and closes it last in TearDown.
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_player_host.h"
#include "tests/support/audio/auvela_renderer_stand_ins.h"
#include "tests/support/audio/recording_error_messages.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"

namespace audio_test {

class AuvelaPlayerRoad {
public:
    // Call through ASSERT_NO_FATAL_FAILURE.
    void OpenRoad()
    {
        platform = engine_test::FakeMediaPlatform::Make();
        engine = engine_test::FakeEngine::Make(platform);
        engineUnknown = static_cast<IQZInterruptState*>(engine);
        context = new PlayerContext(engineUnknown);
        session = new CQZAudioSession;
        session->AddRef();
        ASSERT_EQ(session->Init(engineUnknown), QZR_OK);
        IQZMutex* coreMutex = nullptr;
        platform->QueryInterface(IID_IQZMutex, reinterpret_cast<void**>(&coreMutex));
        session->SetCoreMutex(coreMutex);
        QZReleaseAndNull(coreMutex);
        ASSERT_EQ(session->CreateAudioPlayer(audio), QZR_OK);
        player = static_cast<QZAudioPlayer*>(audio);
        ASSERT_EQ(player->Init(context), QZR_OK);
        errors = new RecordingErrorMessages;
        errors->AddRef();
        enginePlayer = new EnginePlayer(static_cast<IQZAudioPlayer*>(player), errors);
        engineStream = new AuvelaEngineStream;
        engineStream->AddRef();
    }
    // Whatever OpenRoad made, in reverse; the device factory is reset.
    void CloseRoad()
    {
        QZReleaseAndNull(engineStream);
        if (session)
            session->Close();
        QZReleaseAndNull(audio);
        QZReleaseAndNull(session);
        delete enginePlayer;
        enginePlayer = nullptr;
        QZReleaseAndNull(errors);
        delete context;
        context = nullptr;
        QZReleaseAndNull(engine);
        if (platform)
            platform->Close();
        QZReleaseAndNull(platform);
        CQZAudioDevice::SetFactory(nullptr);
    }
    // Resumes the player and every audio stream it has.
    void ResumePlayer()
    {
        ASSERT_EQ(player->Resume(), QZR_OK);
        std::vector<IUnknown*> streams;
        for (uint16_t i = 0; i < player->GetAudioStreamCount(); ++i)
            streams.push_back(player->GetCQZAudioStream(i));
        player->ManageAudioStreams(streams.data(), uint32_t(streams.size()), QZ_AUDIO_STREAMS_RESUME, 0);
        for (IUnknown* stream : streams)
            stream->Release();
    }
    bool DevicePlays() const
    {
        auto* device = static_cast<CQZAudioDevice*>(session->GetCurrentDevice());
        return device && device->GetState() == CQZAudioDevice::STATE_PLAYING;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    engine_test::FakeEngine* engine = nullptr;
    IUnknown* engineUnknown = nullptr;
    PlayerContext* context = nullptr;
    CQZAudioSession* session = nullptr;
    CQZAudioPlayer* audio = nullptr;
    QZAudioPlayer* player = nullptr;
    RecordingErrorMessages* errors = nullptr;
    EnginePlayer* enginePlayer = nullptr;
    AuvelaEngineStream* engineStream = nullptr;
};

}  // namespace audio_test
