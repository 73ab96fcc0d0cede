// The filter design shared by both cores, and the input conversions.
#include <algorithm>
#include <cmath>

#include "framework/audio/resampler_cores.h"

double myCeil(double value)
{
    return std::ceil(value);
}

// Kaiser's empirical formulas, with edges as fractions of the Nyquist frequency. Callers must
// ensure stopEdge exceeds passEdge, since the width divides. For edges 0.44 and 0.5 at 90 dB, beta
// is about 8.96 and 82.05 / 7.179 / 0.06 is 190.5, cut to 190, plus 1 gives 191 taps.
void KaiserEstim(float passEdge, float stopEdge, double attenuation, int32_t& taps, double& beta)
{
    if (attenuation < 21)
        beta = 0;
    else if (attenuation <= 50)
        beta = 0.5842 * std::pow(attenuation - 21, 0.4) + 0.07886 * (attenuation - 21);
    else
        beta = 0.1102 * (attenuation - 8.7);
    const float width = stopEdge - passEdge;
    taps = static_cast<int32_t>((attenuation - 7.95) / (2.285 * M_PI) / width) + 1;
}

namespace {

// The zeroth-order modified Bessel function, summed until a term falls below 1e-21 of the sum.
double BesselI0(double x)
{
    double sum = 1;
    double term = 1;
    const double half = x / 2;
    // Each term follows from the previous one, so no factorial or power is computed that could
    // overflow on its own.
    for (int k = 1; k < 1000; ++k) {
        const double factor = half / k;
        term *= factor * factor;
        sum += term;
        if (term < sum * 1e-21)
            break;
    }
    return sum;
}

} // namespace

void KaiserLowpass(int32_t n, double cutoff, double beta, double gain, double* h)
{
    const double i0Beta = BesselI0(beta);
    for (int32_t i = 0; i < n; ++i) {
        // Taps sit half a step off the centre, so t is not zero and the division needs no special
        // case. The last tap has x = 1; max keeps rounding from putting a negative value under the
        // root.
        const double x = (i + 0.5) / (n - 0.5);
        const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1 - x * x))) / i0Beta;
        const double t = M_PI * (i + 0.5);
        h[i] = gain * w * std::sin(cutoff * t) / t;
    }
}

template <class Source>
static int32_t WalkConvert(const void* source, int32_t count, const ConversionStep* walk, float* destination,
                           float scale)
{
    const auto* s = static_cast<const Source*>(source);
    // A walk of unit steps (one channel, or a pair that is the whole input) is a plain copy.
    const bool unit = walk->sourceAdvance == 1 && walk->destinationAdvance == 1;
    if (unit && (walk->next == walk ||
                 (walk->next->next == walk && walk->next->sourceAdvance == 1 && walk->next->destinationAdvance == 1))) {
        for (int32_t i = 0; i < count; ++i)
            destination[i] = static_cast<float>(s[i]) * scale;
        return count;
    }
    // For the first two of three interleaved channels, source advances of 1 and 2 turn 6 samples
    // into 4, taken from 0, 1, 3 and 4.
    int32_t written = 0;
    int32_t si = 0;
    float* d = destination;
    while (si < count) {
        *d = static_cast<float>(s[si]) * scale;
        ++written;
        si += walk->sourceAdvance;
        d += walk->destinationAdvance;
        walk = walk->next;
    }
    return written;
}

int32_t ConvertShortToFloat(const void* source, int32_t count, const ConversionStep* walk, float* destination)
{
    return WalkConvert<int16_t>(source, count, walk, destination, 1.0f);
}

int32_t ConvertLongToFloat(const void* source, int32_t count, const ConversionStep* walk, float* destination)
{
    // Brings 32-bit samples to the 16-bit scale of the cores: 0x7FFF0000 becomes 32767.
    return WalkConvert<int32_t>(source, count, walk, destination, 1.0f / 65536.0f);
}

int32_t CopyFloatToFloat(const void* source, int32_t count, const ConversionStep* walk, float* destination)
{
    return WalkConvert<float>(source, count, walk, destination, 1.0f);
}
