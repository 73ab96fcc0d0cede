// The decoder shims of the Tarvel codec: they map one coded frame onto one or more decoder
// units. The old shim runs one mono unit per channel on equal slices of the frame; the new shim
// runs one unit of one or two (joint stereo) channels on the whole frame; the multichannel shim
// runs up to five units on slices whose sizes stand in the frame's last bytes and scatters their
// channels into the interleaved output by speaker-bit rank.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/audio/tarvel2_codec.h"
#include "framework/runtime/qz_result.h"

class CTarvel2DecoderShim {
public:
    virtual ~CTarvel2DecoderShim() = default;
    virtual QZRESULT InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits,
                                 const uint8_t* pOpaque, uint32_t ulOpaqueLength, uint32_t* pFlushFrames) = 0;
    virtual void FreeDecoder() = 0;
    // Decodes one frame (the frame bits given to InitDecoder) into GetSamplesPerFrame samples.
    virtual QZRESULT Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut) = 0;
    virtual uint32_t GetSamplesPerFrame() = 0;

    // The shim for the version of the first record; QZR_INVALID_VERSION for another version.
    static QZRESULT CreateInstance(std::unique_ptr<CTarvel2DecoderShim>& pShim, uint32_t ulVersion);
    void SetKeyBytes(const uint8_t key[4]);

protected:
    // Makes and initialises a unit; null when the unit refuses its parameters.
    std::unique_ptr<CTarvel2Codec> MakeUnit(int nSamples, int nChannels, int nRegions, int nFrameBits,
                                            int nSampleRate, int nCplStart, int nCplBits, uint32_t* pFlushFrames);
    uint8_t m_key[4] = {};
};

// How one unit's interleaved samples walk the output: from its first slot, the step to the next
// slot for each of its channels in turn.
struct INTERLEAVERSTATE {
    int first = 0;
    int channels = 0;
    int step[6] = {};
};

class CTarvel2MCUtils {
public:
    static int pop(uint32_t ulValue);
    // positions[u] holds unit u's output slots in ascending order.
    static void setupInterleaving(int nUnits, const int* pChannels, const std::vector<std::vector<int>>& positions,
                                  int nStreamChannels, INTERLEAVERSTATE* pStates);
};

class COldTarvelDecoderShim final : public CTarvel2DecoderShim {
public:
    static constexpr uint16_t kMaxChannels = 5;
    QZRESULT InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits, const uint8_t* pOpaque,
                         uint32_t ulOpaqueLength, uint32_t* pFlushFrames) override;
    void FreeDecoder() override;
    QZRESULT Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut) override;
    uint32_t GetSamplesPerFrame() override { return m_ulSamplesPerFrame; }

private:
    std::vector<std::unique_ptr<CTarvel2Codec>> m_units;
    std::vector<int16_t> m_scratch;
    uint32_t m_ulUnitBytes = 0;
    uint32_t m_ulSamplesPerFrame = 0;
    int m_nSamples = 0;
};

class CNewTarvelDecoderShim final : public CTarvel2DecoderShim {
public:
    QZRESULT InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits, const uint8_t* pOpaque,
                         uint32_t ulOpaqueLength, uint32_t* pFlushFrames) override;
    void FreeDecoder() override { m_unit.reset(); }
    QZRESULT Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut) override;
    uint32_t GetSamplesPerFrame() override { return m_ulSamplesPerFrame; }

private:
    std::unique_ptr<CTarvel2Codec> m_unit;
    uint32_t m_ulFrameBits = 0;
    uint32_t m_ulSamplesPerFrame = 0;
};

class CTarvelMCDecoderShim final : public CTarvel2DecoderShim {
public:
    static constexpr int kMaxUnits = 5;
    QZRESULT InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits, const uint8_t* pOpaque,
                         uint32_t ulOpaqueLength, uint32_t* pFlushFrames) override;
    void FreeDecoder() override;
    QZRESULT Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut) override;
    uint32_t GetSamplesPerFrame() override { return m_ulSamplesPerFrame; }
    // The output walk of each unit (for tests).
    const std::vector<INTERLEAVERSTATE>& Interleaving() const { return m_states; }

private:
    std::vector<std::unique_ptr<CTarvel2Codec>> m_units;
    std::vector<INTERLEAVERSTATE> m_states;
    std::vector<int> m_unitSamples;  // N x unit channels
    std::vector<int16_t> m_scratch;
    uint32_t m_ulFrameBytes = 0;
    uint32_t m_ulSamplesPerFrame = 0;
    int m_nChannels = 0;
};
