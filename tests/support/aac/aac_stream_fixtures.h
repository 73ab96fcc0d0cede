#pragma once

#include <string>

// AAC streams of 2 s made with the ffmpeg command line, once per test executable, into a folder of the
// process's own. The signals are swept sines and tones with noise bursts (the bursts force short windows)
// at -3 dBFS, or the same at -30 dBFS; and tones alone or pink noise, for the SBR tests.
enum class AACStreamFixture {
    Stereo44,          // ADTS, stereo 44.1 kHz, 128 kbit/s, noise substitution off
    Stereo44Noise,     // the same with noise substitution on
    Stereo44Quiet,     // as Stereo44 at -30 dBFS
    Mono8,             // mono 8 kHz
    Mono22,            // mono 22.05 kHz
    Stereo24,          // stereo 24 kHz, 64 kbit/s
    Stereo48,          // stereo 48 kHz, 128 kbit/s
    Surround48,        // 5.1 at 48 kHz, 384 kbit/s
    Stereo96,          // stereo 96 kHz
    Stereo44PCE,       // as Stereo44, channel configuration 0 with a program config
    Stereo44MPEG2,     // as Stereo44 with the MPEG-2 Low Complexity profile
    Stereo44Main,      // as Stereo44 with the Main profile
    Stereo44M4A,       // the Stereo44 signal in an MPEG-4 audio file
    Surround48MP4,     // the Surround48 signal in an MP4 file
    Stereo44M4AAsADTS,  // the M4A's packets copied into ADTS
    Chirp22,            // mono 22.05 kHz, 48 kbit/s: a chirp from 100 Hz to 4 kHz alone
    Tones16,            // mono 16 kHz, 32 kbit/s: three steady tones
    Vibrato24,          // stereo 24 kHz, 64 kbit/s: two tones a channel with vibrato
    Pink22              // mono 22.05 kHz, 48 kbit/s: pink noise
};

// Absolute path of the stream; fails the current test (and returns "") when ffmpeg cannot make it.
std::string aacStreamFixturePath(AACStreamFixture fixture);
