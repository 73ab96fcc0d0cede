#pragma once

#include <functional>
#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/audio/audio_test_clock.h"

// User-default keys choosing where sound goes.
// "alsa" (also when absent or unknown), "null" or "wav".
inline const char* const AudioOutputSinkKey = "AudioOutputSink";
// The ALSA device; "default" when absent or empty.
inline const char* const AudioOutputDeviceKey = "AudioOutputDevice";
// The file the WAV sink writes (each new sink starts it again); home/tmp/audio-output.wav when absent.
inline const char* const AudioOutputWAVPathKey = "AudioOutputWAVPath";
// YES: the WAV sink plays its frames at the format's rate, as a device would, so that playback lasts as
// long as the media; NO or absent: every frame counts as played once written.
inline const char* const AudioOutputWAVRealTimeKey = "AudioOutputWAVRealTime";

// A sink of the kind the settings choose, opened for the format. An ALSA device that cannot be opened
// gives a null sink on real time (logged), so that playback and its clock go on without sound.
std::shared_ptr<AudioSink> makeDefaultAudioSink(const AudioSinkFormat& format);

// Null sinks and paced WAV sinks made by makeDefaultAudioSink run on this clock while it is set
// (nullptr: real time).
void setDefaultAudioSinkTestClock(std::shared_ptr<AudioTestClock> clock);

// While set, makeDefaultAudioSink answers what this factory makes (tests hold on to the sinks).
using AudioSinkFactory = std::function<std::shared_ptr<AudioSink>(const AudioSinkFormat&)>;
void setAudioSinkFactory(AudioSinkFactory factory);
