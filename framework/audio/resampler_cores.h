// The two resampling cores (one or two channels, Kaiser-windowed polyphase low-pass in single
// precision, 16-bit saturated output): the rational core with the ratio reduced to L/M and
// exact phases, and the arbitrary core with 512 phases interpolated linearly. Plain functions
// over a state; the input comes in through a conversion function that walks the caller's
// interleaved samples.
#pragma once

#include <cstdint>

// One step of a cyclic walk over interleaved input: after a sample, move the source and the
// destination on and take the next step.
struct ConversionStep {
    const ConversionStep* next;
    int32_t sourceAdvance;
    int32_t destinationAdvance;
};

// Converts the samples from source to source + count (in source samples) along the walk into
// floats; answers the floats written.
using ConversionFunction = int32_t (*)(const void* source, int32_t count, const ConversionStep* walk, float* destination);

int32_t ConvertShortToFloat(const void* source, int32_t count, const ConversionStep* walk, float* destination);
int32_t ConvertLongToFloat(const void* source, int32_t count, const ConversionStep* walk, float* destination);
int32_t CopyFloatToFloat(const void* source, int32_t count, const ConversionStep* walk, float* destination);

// The tail of every core's work buffer: the most floats one call takes.
inline constexpr int32_t kResamplerChunkFloats = 2058;

struct EWResamplerRat;
struct EWResamplerArb;

// Design helpers: the Kaiser estimate (taps and beta) for normalised edges and an attenuation,
// and one half of a symmetric windowed low-pass of 2n taps.
void KaiserEstim(float passEdge, float stopEdge, double attenuation, int32_t& taps, double& beta);
void KaiserLowpass(int32_t n, double cutoff, double beta, double gain, double* h);
double myCeil(double value);

// Values <= 0 take the defaults: 90 dB, pass-band 0.88, stop-band 1.0, gain scale 1.0. Null on
// refusal (channels not 1 or 2, edges out of order, a ratio the tables cannot hold).
EWResamplerRat* EWInitResamplerRat(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                                   float stopEdge, float gainScale);
EWResamplerRat* EWInitResamplerCopyRat(int32_t channels, EWResamplerRat* state);
int32_t EWResampleMonoRat(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                          int16_t* output, int32_t stride, EWResamplerRat* state);
int32_t EWResampleStereoRat(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                            int16_t* output, int32_t stride, EWResamplerRat* state);
int32_t EWGetMinInputRat(int32_t outputSamples, EWResamplerRat* state);
int32_t EWGetMaxOutputRat(int32_t inputSamples, EWResamplerRat* state);
int32_t EWGetDelayRat(EWResamplerRat* state);
void EWFreeResamplerRat(EWResamplerRat* state);
// L, M and the half-length c of a rational state.
void EWGetFactorsRat(const EWResamplerRat* state, int32_t& up, int32_t& down, int32_t& halfLength);

EWResamplerArb* EWInitResamplerArb(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                                   float stopEdge, float gainScale);
EWResamplerArb* EWInitResamplerCopyArb(int32_t channels, EWResamplerArb* state);
int32_t EWResampleMonoArb(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                          int16_t* output, int32_t stride, EWResamplerArb* state);
int32_t EWResampleStereoArb(const void* input, int32_t count, ConversionFunction convert, const ConversionStep* walk,
                            int16_t* output, int32_t stride, EWResamplerArb* state);
int32_t EWGetMinInputArb(int32_t outputSamples, EWResamplerArb* state);
int32_t EWGetMaxOutputArb(int32_t inputSamples, EWResamplerArb* state);
int32_t EWGetDelayArb(EWResamplerArb* state);
void EWFreeResamplerArb(EWResamplerArb* state);
