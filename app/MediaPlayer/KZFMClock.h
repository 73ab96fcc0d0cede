#pragma once

// A time of media playback as one of the FFmpeg engine's clocks tells it.
struct KZFMClockTime {
    double time = 0;     // seconds of media time
    bool valid = false;  // false while the clock cannot tell yet
};

// What the decoders tell time by: the master clock is the audio decoder when there is one.
class KZFMClock {
public:
    virtual ~KZFMClock() = default;
    virtual KZFMClockTime currentTime() = 0;
};
