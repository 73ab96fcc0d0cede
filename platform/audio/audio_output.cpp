/*
 * Picks the sink for a format: an installed factory wins, then the user defaults select null or
 * WAV, and any other kind goes to ALSA. A WAV file or ALSA device that cannot be opened is logged
 * and replaced by a null sink. The factory and the test clock are shared globals behind one mutex
 * and are read when a sink is made, so a change affects later sinks.
 */
#include "platform/audio/audio_output.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/audio/alsa_audio_sink.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

std::mutex mutex;
std::shared_ptr<AudioTestClock> testClock;
AudioSinkFactory factoryOverride;

std::shared_ptr<AudioTestClock> currentTestClock() {
    std::lock_guard lock(mutex);
    return testClock;
}

std::shared_ptr<AudioSink> makeNullSink(const AudioSinkFormat& format) {
    return std::make_shared<NullAudioSink>(format, currentTestClock());
}

}  // namespace

std::shared_ptr<AudioSink> makeDefaultAudioSink(const AudioSinkFormat& format) {
    {
        std::unique_lock lock(mutex);
        if (factoryOverride) {
            AudioSinkFactory factory = factoryOverride;
            // The factory runs on a copy without the lock, so it can call functions here that take
            // this non-recursive mutex.
            lock.unlock();
            return factory(format);
        }
    }
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string kind = defaults->stringForKey(AudioOutputSinkKey);
    if (kind == "null") return makeNullSink(format);
    if (kind == "wav") {
        std::string path = defaults->stringForKey(AudioOutputWAVPathKey);
        if (path.empty()) path = NSTemporaryDirectory() + "audio-output.wav";
        std::error_code ec;
        // The error code is not checked; a missing folder shows up as a sink that is not open.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // Stays empty unless the real-time setting is on.
        std::optional<WavFileAudioSink::Pacing> pacing;
        if (defaults->boolForKey(AudioOutputWAVRealTimeKey)) pacing = WavFileAudioSink::Pacing{currentTestClock(), 0};
        auto sink = std::make_shared<WavFileAudioSink>(format, path, std::move(pacing));
        if (sink->isOpen()) return sink;
        NSLog("Audio output: cannot write %s; playing into a null sink", path.c_str());
        return makeNullSink(format);
    }
    std::string device = defaults->stringForKey(AudioOutputDeviceKey);
    if (device.empty()) device = "default";
    std::string error;
    if (auto sink = AlsaAudioSink::open(format, device, &error)) return sink;
    NSLog("Audio output: %s; playing into a null sink", error.c_str());
    return makeNullSink(format);
}

void setDefaultAudioSinkTestClock(std::shared_ptr<AudioTestClock> clock) {
    std::lock_guard lock(mutex);
    testClock = std::move(clock);
}

void setAudioSinkFactory(AudioSinkFactory factory) {
    std::lock_guard lock(mutex);
    // An empty factory brings back the choice by user defaults.
    factoryOverride = std::move(factory);
}
