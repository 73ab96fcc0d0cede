/*
 * Plays interleaved frames through a non-blocking ALSA device and derives the playback position as
 * frames accepted minus frames still queued. The mutex covers the device handle, the written count
 * and the pause flags. The writer holds it for one write attempt at a time and waits without it,
 * so pausing, position queries and drops can run in between.
 */
#include "platform/audio/alsa_audio_sink.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace {

constexpr unsigned kLatencyMicroseconds = 200000;
constexpr int kWaitMilliseconds = 20;

// Maps the stored sample format, not the requested one; whatever is not U8, S16 or S32 is opened
// as float.
snd_pcm_format_t alsaFormat(AudioSampleFormat format) {
    switch (audioStoredSampleFormat(format)) {
        case AudioSampleFormat::U8: return SND_PCM_FORMAT_U8;
        case AudioSampleFormat::S16: return SND_PCM_FORMAT_S16_LE;
        case AudioSampleFormat::S32: return SND_PCM_FORMAT_S32_LE;
        default: return SND_PCM_FORMAT_FLOAT_LE;
    }
}

}  // namespace

std::unique_ptr<AlsaAudioSink> AlsaAudioSink::open(const AudioSinkFormat& format, const std::string& device,
                                                   std::string* error) {
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc >= 0) {
        rc = snd_pcm_set_params(pcm, alsaFormat(format.sampleFormat), SND_PCM_ACCESS_RW_INTERLEAVED,
                                static_cast<unsigned>(format.channels), static_cast<unsigned>(format.sampleRate), 1,
                                kLatencyMicroseconds);
        // A failed setup leaves the handle open, so it is closed here while rc keeps the reason
        // for the message below.
        if (rc < 0) snd_pcm_close(pcm);
    }
    if (rc < 0) {
        if (error) *error = "ALSA device \"" + device + "\": " + snd_strerror(rc);
        return nullptr;
    }
    return std::unique_ptr<AlsaAudioSink>(new AlsaAudioSink(format, pcm));
}

AlsaAudioSink::AlsaAudioSink(AudioSinkFormat format, snd_pcm_t* pcm) : AudioSink(format), pcm_(pcm) {}

AlsaAudioSink::~AlsaAudioSink() {
    // Discards queued frames instead of waiting for them to play out.
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

// Frames written but not yet heard; 0 when the device ran dry or is not running.
std::int64_t AlsaAudioSink::delayLocked() {
    // Callers must hold the mutex.
    snd_pcm_sframes_t delay = 0;
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PAUSED && state != SND_PCM_STATE_PREPARED) return 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    // The cap keeps the played position from going negative: with 100 written and a reported delay
    // of 130, the result is 100.
    return std::min<std::int64_t>(delay, written_);
}

std::int64_t AlsaAudioSink::framesPlayed() {
    std::lock_guard lock(mutex_);
    return written_ - delayLocked();
}

void AlsaAudioSink::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        // Devices without pause support lose what they hold: counted as played.
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm_, 1) < 0) {
            snd_pcm_drop(pcm_);
            pausedByDrop_ = true;
        }
    } else if (pausedByDrop_) {
        pausedByDrop_ = false;
        // A dropped device must be prepared before it takes writes again; there is no pause to
        // lift.
        snd_pcm_prepare(pcm_);
    } else if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED) {
        snd_pcm_pause(pcm_, 0);
    }
}

std::optional<std::chrono::nanoseconds> AlsaAudioSink::timeUntilPlayed(std::int64_t position) {
    std::lock_guard lock(mutex_);
    if (paused_) return std::nullopt;
    const std::int64_t played = written_ - delayLocked();
    // A position beyond what was written counts as the end of the written frames. At 48000 Hz with
    // 48000 written and 9600 queued, position 60000 leaves 9600 frames, or 200 ms.
    const std::int64_t remaining = std::max<std::int64_t>(0, std::min(position, written_) - played);
    return std::chrono::nanoseconds(remaining * 1000000000LL / format_.sampleRate);
}

std::size_t AlsaAudioSink::writeStoredFrames(const void* frames, std::size_t count) {
    const std::size_t frameBytes =
        audioBytesPerSample(audioStoredSampleFormat(format_.sampleFormat)) * static_cast<std::size_t>(format_.channels);
    const auto* data = static_cast<const unsigned char*>(frames);
    std::size_t taken = 0;
    while (taken < count && !writesCancelled()) {
        snd_pcm_sframes_t n;
        {
            std::lock_guard lock(mutex_);
            if (paused_) {
                // Treated like a full device, so the writer waits and retries until resumed or
                // cancelled.
                n = -EAGAIN;
            } else {
                n = snd_pcm_writei(pcm_, data + taken * frameBytes, count - taken);
                if (n > 0) written_ += n;
                if (n == -EPIPE || n == -ESTRPIPE) {
                    // An underrun: what was written has all played.
                    if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return taken;
                    // After recovery the same frames are retried at once, without waiting.
                    n = 0;
                } else if (n < 0 && n != -EAGAIN) {
                    return taken;
                }
            }
        }
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
        } else if (n == -EAGAIN) {
            // The bounded wait lets the loop recheck cancellation and the pause state.
            snd_pcm_wait(pcm_, kWaitMilliseconds);
        }
    }
    return taken;
}

void AlsaAudioSink::dropFrames() {
    std::lock_guard lock(mutex_);
    // Must come before the drop, after which the delay reads 0: 1000 written with 300 queued
    // becomes 700.
    written_ -= delayLocked();
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    // The device is now prepared, not paused, so resuming must take the prepare branch.
    if (paused_) pausedByDrop_ = true;
}
