/*
 * Moves a phase from 0 to 2^24 over a fade and scales each frame by a gain interpolated from a
 * table built once at start-up. XFader_init hands out an idle state, XFader_start arms it, and
 * successive Fader_feed calls carry the phase on from buffer to buffer until XFader_active turns
 * false.
 */
#include "framework/audio/cross_fader.h"

#include <array>
#include <cmath>
#include <new>

namespace {

// The top 8 of the 24 phase bits pick one of 256 table steps, the low 16 the place between two
// entries.
constexpr int32_t kFaderPhaseEnd = 1 << 24;

std::array<XFaderGain, 514> MakeSin2Table()
{
    std::array<XFaderGain, 514> table{};
    for (int k = 0; k <= 256; ++k) {
        const double c = std::cos(M_PI / 2 * k / 256.0);
        table[static_cast<size_t>(k)].base = static_cast<int32_t>(std::lround(c * c * 1073741824.0));
        const double s = std::sin(M_PI / 2 * k / 256.0);
        table[static_cast<size_t>(257 + k)].base = static_cast<int32_t>(std::lround(s * s * 1073741824.0));
    }
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 257; ++k) {
            XFaderGain& g = table[static_cast<size_t>(257 * half + k)];
            // The last pair of a half gets no slope: in the second half its successor would lie
            // past the end of the table.
            g.slope = k == 256 ? 0 : (table[static_cast<size_t>(257 * half + k + 1)].base - g.base) / 256;
        }
    }
    return table;
}

const std::array<XFaderGain, 514> kSin2Table = MakeSin2Table();

} // namespace

const XFaderGain* const XFader_sin2tab = kSin2Table.data();

XFaderState* XFader_init(int32_t, int32_t channels, const XFaderGain* table)
{
    // The phase starts at its end, so the state counts as finished until XFader_start.
    return new (std::nothrow) XFaderState{channels, kFaderPhaseEnd, 0, table};
}

void XFader_start(int32_t length, XFaderState* state)
{
    state->phase = 0;
    int32_t n = state->channels > 0 ? length / state->channels : length;
    if (n < 1)
        n = 1;
    // A length of 512 in stereo is 256 frames, which gives a step of 65536, one table entry a
    // frame.
    state->step = (kFaderPhaseEnd + n / 2) / n;
}

bool XFader_active(const XFaderState* state)
{
    return state->phase < kFaderPhaseEnd;
}

int32_t Fader_feed(int32_t* samples, int32_t count, bool fadeOut, XFaderState* state)
{
    const int32_t channels = state->channels;
    // Other channel counts pass through unscaled and are still reported as handled.
    if (channels != 1 && channels != 2)
        return count;
    int32_t i = 0;
    for (; i + channels <= count && state->phase < kFaderPhaseEnd; i += channels) {
        const XFaderGain& pair = state->table[(fadeOut ? 0 : 257) + (state->phase >> 16)];
        const int32_t gain = pair.base + static_cast<int32_t>((static_cast<int64_t>(state->phase & 0xFFFF) * pair.slope) >> 8);
        for (int32_t c = 0; c < channels; ++c)
            samples[i + c] = static_cast<int32_t>((static_cast<int64_t>(samples[i + c]) * gain) >> 30);
        state->phase += state->step;
    }
    if (fadeOut && state->phase >= kFaderPhaseEnd) {
        for (; i < count; ++i)
            samples[i] = 0;
    }
    return count;
}

void XFader_free(XFaderState* state)
{
    delete state;
}
