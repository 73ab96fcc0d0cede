// The sound of a WAV file written from PcmTestWriter ramps, read back as runs of the ramp.
// Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/wav_test_reader.h"

namespace audio_test {

// The frames of the file (left channel; both must be equal) as runs of the ramp, silence left
// out: within a run each sample is the one before or one more (the mix's headroom keeps its level
// a little under the ramp's), or the ramp's wrap to 0. Each run's first frame, first and last
// value and length.
struct RampRun {
    size_t at;
    int32_t firstValue;
    int32_t lastValue;
    size_t frames;
};
inline std::vector<RampRun> RampRuns(const WavContents& wav)
{
    std::vector<RampRun> runs;
    const std::vector<int16_t> samples = wav.samples<int16_t>();
    bool inRun = false;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
        const int32_t value = samples[i];
        // Zero is the ramp passing through its wrap (or lingering at 0 under the headroom), else silence.
        if (value == 0 && !(inRun && (runs.back().lastValue > 30000 || runs.back().lastValue == 0))) {
            inRun = false;
            continue;
        }
        const int32_t step = inRun ? value - runs.back().lastValue : -1;
        const bool continues = step == 0 || step == 1 || (inRun && runs.back().lastValue > 30000 && value < 100);
        if (!continues)
            runs.push_back({i / 2, value, value, 0});
        inRun = true;
        runs.back().lastValue = value;
        ++runs.back().frames;
    }
    return runs;
}

} // namespace audio_test
