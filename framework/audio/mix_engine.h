// Turns one source of PCM into blocks of the output device format: per block it fetches 32-bit
// input, down-mixes channels, applies the smoothed gain, resamples, cross-fades, limits peaks
// and up-mixes while copying or adding into the caller's 16-bit or 32-bit buffer. It keeps the
// sample timeline of its source. One thread at a time; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/audio/any_resampler.h"
#include "framework/audio/audio_gain.h"
#include "framework/audio/audio_limiter.h"
#include "framework/audio/cross_fader.h"
#include "framework/runtime/qz_result.h"

// The source of a mix engine: fills exactly count 32-bit samples (full scale 2^31) starting at
// the input position; 0 when it wrote nothing and the range is silence.
class CAudioSvcSampleConverter {
public:
    virtual int32_t ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t position) = 0;

protected:
    ~CAudioSvcSampleConverter() = default;
};

// The down-mixes, in place over count input samples: every one but 2 -> 1 leaves the signal at
// 1/8 of its level, which the limiter's make-up gain restores.
using DownMixFunction = void (*)(int32_t* samples, int32_t count);
void downmix2_1(int32_t* samples, int32_t count);
void downmix3_2_stereo(int32_t* samples, int32_t count);
void downmix4_2_matrix(int32_t* samples, int32_t count);
void downmix5_1(int32_t* samples, int32_t count);
void downmix5_2_matrix(int32_t* samples, int32_t count);
void downmix6_2_matrix(int32_t* samples, int32_t count);

enum eCrossfadeDirection : int32_t { eCrossfadeIn = 0, eCrossfadeOut = 1 };

class QZAudioSvcMixEngine {
public:
    QZAudioSvcMixEngine() = default;
    ~QZAudioSvcMixEngine();
    QZAudioSvcMixEngine(const QZAudioSvcMixEngine&) = delete;
    QZAudioSvcMixEngine& operator=(const QZAudioSvcMixEngine&) = delete;

    // QZR_FAIL for a channel pair it cannot map; the converter's error when it cannot be made.
    QZRESULT Init(int32_t inRate, int32_t outRate, int32_t inChannels, int32_t outChannels);
    QZRESULT SetSampleConverter(CAudioSvcSampleConverter* pConverter);
    QZRESULT SetOutputBytesPerSample(int32_t bytes);
    void ResetTimeLineInMillis(int64_t ms);
    // Forgets the sound in flight: the limiter starts again with an empty delay line, so that
    // nothing mixed before a flush comes out after it.
    void ClearDelayLine();
    int64_t GetNextMixTimeMillis() const;
    // The input samples [start, end) the next block of that many output bytes fetches.
    void GetMixRange(int32_t bytes, int64_t& start, int64_t& end);
    QZRESULT SetVolume(int32_t tenthsOfDB, bool immediate);
    static int32_t QZVolume2TenthOfDB(int32_t volume);
    // Start and end are output positions (output samples at the output rate).
    QZRESULT SetCrossFade(eCrossfadeDirection direction, int64_t start, int64_t end);
    QZRESULT MixIntoBuffer(void* pBuffer, int32_t bytes, bool& dirty, bool& second, bool opaque);
    QZRESULT MixIntoBuffer(void* pBuffer, int32_t bytes, bool& dirty, bool opaque);

    int32_t GetProcessingChannels() const { return m_processingChannels; }
    int32_t GetHeadroom() const { return m_headroom; }
    const LimiterState* GetLimiter() const { return m_pLimiter; }
    const EWAnyResampler* GetConverter() const { return m_pResampler.get(); }
    int64_t GetInputPosition() const { return m_inputPosition; }
    int64_t GetOutputPosition() const { return m_outputPosition; }
    int32_t GetLargestPass() const { return m_largestPass; }
    int32_t GetInputBlock() const { return m_inputBlock; }
    const XFaderState* GetFader() const { return m_pFader; }
    // The up-mix: per output channel the processing channel it takes, or -1 for silence.
    const std::vector<int32_t>& GetUpMix() const { return m_upMix; }

private:
    void FreeResources();
    QZRESULT SetupChannels();
    QZRESULT SetupConverter();
    // Writes m processing samples from the pass buffer into the output at the output sample.
    void WriteOut(const int32_t* source, int32_t m, void* pBuffer, int32_t outSample, bool copy);
    void ZeroOut(void* pBuffer, int32_t fromSample, int32_t toSample);

    CAudioSvcSampleConverter* m_pSource = nullptr;
    int64_t m_inputPosition = 0;
    int64_t m_outputPosition = 0;
    int32_t m_inRate = 0;
    int32_t m_outRate = 0;
    int32_t m_inChannels = 0;
    int32_t m_processingChannels = 0;
    int32_t m_outChannels = 0;
    int32_t m_inputBlock = 0;
    int32_t m_largestPass = 0;
    int32_t m_outBytesPerSample = 2;
    int32_t m_carried = 0;
    int32_t m_resampleBufferSize = 0;
    std::vector<int32_t> m_inputBuffer;
    std::vector<int32_t> m_resampleBuffer;
    std::unique_ptr<EWAnyResampler> m_pResampler;
    int64_t m_remainder = 0;
    int32_t m_resamplerExtra = 0;
    int64_t m_crossFadeStart = -(int64_t{1} << 31);
    int64_t m_crossFadeLength = 0;
    bool m_fadeRunning = false;
    eCrossfadeDirection m_direction = eCrossfadeOut;
    XFaderState* m_pFader = nullptr;
    GainState* m_pGain = nullptr;
    LimiterState* m_pLimiter = nullptr;
    int32_t m_headroom = 0;
    std::vector<int32_t> m_upMix;
    bool m_upMixStraight = false;  // every output channel takes the processing channel of its number
    DownMixFunction m_downMix = nullptr;
};
