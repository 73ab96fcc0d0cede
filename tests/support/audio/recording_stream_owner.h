// A stand-in audio player for one audio stream: it answers the stream with a state, a
// playback time, a session and byte counts the test sets, and records what the stream tells it
// (initialised, format known, pause/resume requests, mixes). Header-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/audio/audio_stream.h"

namespace audio_test {

class RecordingStreamOwner final : public CQZAudioStreamOwner, public IUnknown {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }

    CQZAudioSession* GetOwnerSession() override { return session; }
    EPlayerState GetOwnerState() override { return state; }
    uint32_t GetOwnerPlayBackTime() override { return playBackTime; }
    int32_t GetLastAdjustedTimeDifference() override { return adjustedDifference; }
    double NumberOfBytesWritten() override { return bytesWritten; }
    double ConvertMsToBytes(uint32_t ulMs) override { return ulMs * bytesPerMs; }
    QZRESULT GetOwnerFormat(QZAudioFormat& out) override
    {
        out = format;
        return QZR_OK;
    }
    void StreamInitialized(CQZAudioStream*) override { ++initialized; }
    void AudioFormatNowKnown(CQZAudioStream*) override { ++formatKnown; }
    QZRESULT ManageStream(CQZAudioStream*, uint32_t ulAction) override
    {
        actions.push_back(ulAction);
        return QZR_OK;
    }
    void StreamMixed() override { ++mixes; }
    void UpdateStreamsLastWriteTime(bool, bool, bool) override { ++reanchors; }

    CQZAudioSession* session = nullptr;
    EPlayerState state = E_PLAYER_PLAYING;
    uint32_t playBackTime = 0;
    int32_t adjustedDifference = 0;
    double bytesWritten = 0;
    double bytesPerMs = 176.4;
    QZAudioFormat format{2, 16, 44100, 0};
    int initialized = 0;
    int formatKnown = 0;
    int mixes = 0;
    int reanchors = 0;
    std::vector<uint32_t> actions;
    std::atomic<int32_t> refs{0};
};

} // namespace audio_test
