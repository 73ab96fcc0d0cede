#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/audio_sink.h"

typedef struct _snd_pcm snd_pcm_t;

// Plays through an ALSA PCM device (a name such as "default" or "hw:0,0"), with about 0.2 s of
// latency and ALSA's own resampling where the device lacks the rate.
class AlsaAudioSink : public AudioSink {
public:
    // Opens the device; nullptr with the reason in *error when it cannot be opened or set up.
    static std::unique_ptr<AlsaAudioSink> open(const AudioSinkFormat& format, const std::string& device,
                                               std::string* error = nullptr);
    ~AlsaAudioSink() override;

    std::int64_t framesPlayed() override;
    void setPaused(bool paused) override;
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position) override;

protected:
    std::size_t writeStoredFrames(const void* frames, std::size_t count) override;
    void dropFrames() override;

private:
    AlsaAudioSink(AudioSinkFormat format, snd_pcm_t* pcm);
    std::int64_t delayLocked();

    std::mutex mutex_;
    snd_pcm_t* pcm_;
    bool paused_ = false;
    bool pausedByDrop_ = false;
    std::int64_t written_ = 0;
};
