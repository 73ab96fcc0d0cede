/*
 * Hands each frame count to the playhead, which answers how many frames are taken; the samples
 * themselves are never read.
 */
#include "platform/audio/null_audio_sink.h"

NullAudioSink::NullAudioSink(AudioSinkFormat format, std::shared_ptr<AudioTestClock> clock, std::int64_t capacityFrames)
    : AudioSink(format), playhead_(format.sampleRate, std::move(clock), capacityFrames, [this] { notifyProgress(); }) {}

std::size_t NullAudioSink::writeStoredFrames(const void*, std::size_t count) {
    return playhead_.take(count, [this] { return writesCancelled(); });
}
