// The cross-fader: a cos² fade-out or sin² fade-in over a given length of 1 or 2-channel
// signed 32-bit samples, from a table of 514 Q30 (base, slope) pairs.
#pragma once

#include <cstdint>

struct XFaderGain {
    int32_t base;
    int32_t slope;
};

// Pairs 0-256: cos² from 1 down to 0; pairs 257-513: sin² from 0 up to 1.
extern const XFaderGain* const XFader_sin2tab;

struct XFaderState {
    int32_t channels;
    int32_t phase;  // 0 ... 2^24 (finished)
    int32_t step;
    const XFaderGain* table;
};

XFaderState* XFader_init(int32_t sampleRate, int32_t channels, const XFaderGain* table);
void XFader_start(int32_t length, XFaderState* state);
bool XFader_active(const XFaderState* state);
// Applies the fade in place; after a finished fade-out every sample is silenced.
int32_t Fader_feed(int32_t* samples, int32_t count, bool fadeOut, XFaderState* state);
void XFader_free(XFaderState* state);
