// The resampler the session hands out: 8-bit or 16-bit PCM of one format into 16-bit PCM of
// another rate, folding stereo to mono on the way (a wider output's channels are the caller's).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/audio/any_resampler.h"
#include "framework/audio/audio_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZCDQualityResampler : public IQZAudioResampler {
public:
    QZCDQualityResampler() = default;
    QZCDQualityResampler(const QZCDQualityResampler&) = delete;
    QZCDQualityResampler& operator=(const QZCDQualityResampler&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Answers the output bytes: the required bytes of the last Requires with a converter.
    uint32_t Resample(uint16_t* pInput, uint32_t ulInputBytes, uint16_t* pOutput) override;
    uint32_t Requires(uint32_t ulOutputSamples) override;
    // Writes the output block size into the output format.
    QZRESULT Init(const QZAudioFormat& inFormat, QZAudioFormat& outFormat);

    int32_t GetChannelMode() const { return m_channelMode; }
    bool HasConverter() const { return m_pConverter != nullptr; }

private:
    virtual ~QZCDQualityResampler() = default;

    std::unique_ptr<EWAnyResampler> m_pConverter;
    int32_t m_channelMode = 0;
    bool m_bRatesDiffer = false;
    QZAudioFormat m_inFormat{};
    QZAudioFormat m_outFormat{};
    uint32_t m_ulCarried = 0;
    uint32_t m_ulRequiredSamples = 0;
    uint32_t m_ulRequiredBytes = 0;
    std::vector<int16_t> m_scratch;
};
