// Resamplers of up to 10 interleaved channels: one core per channel pair (the last pair of an
// odd count is mono), 16-bit (saturated) or 32-bit (widened) output. EWExactResampler::Create
// tries the rational core first and falls back to the arbitrary one.
#pragma once

#include <cstdint>

#include "framework/audio/resampler_cores.h"
#include "framework/runtime/qz_result.h"

// Input sample types: 16-bit integer, 32-bit integer carrying 16-bit audio in its upper half,
// 32-bit float.
enum EWResamplerInputType : int32_t { EW_INPUT_SHORT = 0, EW_INPUT_LONG = 1, EW_INPUT_FLOAT = 2 };

class EWAnyResampler {
public:
    EWAnyResampler() = default;
    virtual ~EWAnyResampler();
    EWAnyResampler(const EWAnyResampler&) = delete;
    EWAnyResampler& operator=(const EWAnyResampler&) = delete;

    // Output samples of the last pair (all channels interleaved).
    virtual int32_t Resample(const void* input, int32_t count, int16_t* output);
    // The same count; every sample is the 16-bit result shifted left 16.
    virtual int32_t Resample(const void* input, int32_t count, int32_t* output);
    virtual int32_t GetMaxOutput(int32_t n);
    virtual int32_t GetMinInput(int32_t n);
    virtual int32_t GetDelay();
    virtual int32_t GetResamplerInputType() = 0;

    QZRESULT Init(int32_t inRate, int32_t outRate, int32_t channels, int32_t inputType, float attenuation,
                  float passEdge, float stopEdge, float gainScale);
    int32_t GetPairCount() const { return m_pairCount; }
    int32_t GetPairChannels(int32_t pair) const { return m_pairs[pair].channels; }
    void* GetPairCore(int32_t pair) const { return m_pairs[pair].core; }

protected:
    virtual void SetupFunctionPointers() = 0;
    virtual void* InitResampler(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                                float stopEdge, float gainScale) = 0;

    using ResampleFunction = int32_t (*)(const void*, int32_t, ConversionFunction, const ConversionStep*, int16_t*,
                                         int32_t, void*);
    using SizeFunction = int32_t (*)(int32_t, void*);
    using DelayFunction = int32_t (*)(void*);
    using FreeFunction = void (*)(void*);
    using CopyFunction = void* (*)(int32_t, void*);

    ResampleFunction m_monoResample = nullptr;
    ResampleFunction m_stereoResample = nullptr;
    SizeFunction m_minInput = nullptr;
    SizeFunction m_maxOutput = nullptr;
    DelayFunction m_delay = nullptr;
    FreeFunction m_free = nullptr;
    CopyFunction m_copy = nullptr;

private:
    struct Pair {
        void* core = nullptr;
        int32_t channels = 0;
        int32_t largestChunk = 0;
        int32_t firstChannel = 0;
    };

    ConversionFunction m_convert = nullptr;
    ConversionStep m_monoWalk[1] = {};
    ConversionStep m_stereoWalk[2] = {};
    int32_t m_inputType = 0;
    int32_t m_coreInputType = EW_INPUT_FLOAT;
    int32_t m_pairCount = 0;
    int32_t m_bytesPerSample = 0;
    int32_t m_totalChannels = 0;
    Pair m_pairs[5];
};

class EWRationalResampler : public EWAnyResampler {
public:
    ~EWRationalResampler() override = default;
    int32_t GetResamplerInputType() override { return EW_INPUT_FLOAT; }

protected:
    void SetupFunctionPointers() override;
    void* InitResampler(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                        float stopEdge, float gainScale) override;
};

class EWArbitraryResampler : public EWAnyResampler {
public:
    ~EWArbitraryResampler() override = default;
    int32_t GetResamplerInputType() override { return EW_INPUT_FLOAT; }

protected:
    void SetupFunctionPointers() override;
    void* InitResampler(int32_t inRate, int32_t outRate, int32_t channels, float attenuation, float passEdge,
                        float stopEdge, float gainScale) override;
};

class EWExactResampler {
public:
    // The result of the last Init; *ppResampler the one that succeeded, or null.
    static QZRESULT Create(EWAnyResampler** ppResampler, int32_t inRate, int32_t outRate, int32_t channels,
                           int32_t inputType, float attenuation, float passEdge, float stopEdge, float gainScale);
    // Quality 0 to 4; QZR_INVALID_PARAMETER for any other.
    static QZRESULT Create(EWAnyResampler** ppResampler, int32_t inRate, int32_t outRate, int32_t channels,
                           int32_t inputType, int32_t quality);
};
