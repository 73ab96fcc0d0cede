// One Tarvel decoder unit: a mono or joint-stereo stream of fixed-size coded frames into 16-bit
// PCM. A frame holds a gain record, a spectral envelope (one exponent per region of 20
// coefficients), a rate-control value, Huffman-coded vector-quantised coefficients and, for
// joint stereo, a coupling table. The unit rebuilds the spectrum, synthesises it with an
// inverse MLT, compensates gain, overlap-adds and converts to PCM; its output lags its input by
// one frame. Lost frames are concealed from the neighbouring spectra. One thread per unit.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "framework/codecs/audio/tarvel_tables.h"

class CTarvel2Codec {
public:
    struct GAINC {
        int count = 0;
        int location[8] = {};
        int level[8] = {};
    };
    // A decoding tree: node pairs (child for 0, child for 1); a child above 0 is a node, below
    // 0 the complement of a symbol, 0 nothing.
    using Tree = std::vector<int32_t>;

    CTarvel2Codec();
    ~CTarvel2Codec();
    CTarvel2Codec(const CTarvel2Codec&) = delete;
    CTarvel2Codec& operator=(const CTarvel2Codec&) = delete;

    // 0, or -1 for parameters outside the unit's limits or a failed allocation.
    int InitDecoder(int nSamples, int nChannels, int nRegions, int nFrameBits, int nSampleRate, int nCplStart,
                    int nCplBits, int* pFlushFrames);
    // Decodes one frame of nFrameBits bits (at most the bits given to InitDecoder) and writes N
    // samples per channel, channels interleaved. Never fails.
    int Decode(const uint8_t* pFrame, int nFrameBits, bool bLost, int16_t* pOut);
    void FreeDecoder();
    void SetKeyBytes(const uint8_t key[4]);

    int Samples() const { return m_N; }
    int Channels() const { return m_nChannels; }

    // Categorize and ExpandCategory, shared with the encoder: the categories of T regions for
    // the envelope values and the available bits, and the rate-control list of NS - 1 entries
    // (-1 for an empty entry).
    static void Categorize(const int* pEnvelope, int nRegions, int nAvailable, int nSamples, int nSteps,
                           int* pCategories, int* pRateList);
    static void ExpandCategory(int* pCategories, const int* pRateList, int nRateControl);
    // Gain-window levels of sub-blocks 0 to 7 (and the 0 behind them) of a record.
    static void GainLevels(const GAINC& record, int level[9]);
    // Builds a decoding tree from codes and lengths; false when a code runs into a leaf.
    static bool BuildTree(const std::vector<uint16_t>& codes, const std::vector<uint8_t>& lengths, Tree& tree);

    // Steps, exposed for tests.
    void DecodeBytes(const uint8_t* pFrame, int nFrameBits);
    uint32_t Unpackbits(int n, int* pRead);
    int Unpackbit(int* pRead);
    int DecodeNextSymbol(const Tree& tree, bool* pFailed);
    int DecodeGainInfo(GAINC& record);
    void IMLTNoOverlap(const float* pCoefficients, float* pSamples);
    void GainCompensate(float* pSamples, const GAINC& oldest, const GAINC& middle, float* pOverlap, float* pOut);
    void GainWindow(float* pSamples, const GAINC& oldest, const GAINC& middle);
    uint32_t DitherState() const { return m_ulDither; }
    const std::vector<float>& AwaitingSpectrum(int ch) const { return m_channels[ch].awaiting; }

private:
    struct Channel {
        std::vector<float> decoding;
        std::vector<float> awaiting;
        std::vector<float> overlap;
        GAINC gain[3];  // newest, middle, oldest
    };

    bool BuildDecTrees();
    bool InitMLT();
    bool InitFFT();
    void InitGainControl();
    int DecodeEnvelope(int* pEnvelope);
    void DequantEnvelope(const int* pEnvelope, float* pScales);
    bool UnpackSQVH(int c, int* pIndices);
    void DecodeVectors(int* pCategories, const float* pScales, float* pSpectrum);
    int DecodeCoupleInfo(int* pValues);
    void DecodeMLT(int nBits, float* pSpectrum);
    void JointDecodeMLT(int nBits, float* pLeft, float* pRight);
    void FFT(std::complex<float>* pData);
    void ConcealAfterLoss(Channel& ch, bool bLost);

    int m_N = 0;
    int m_nChannels = 0;
    int m_nRegions = 0;
    int m_nFrameBits = 0;
    int m_nSampleRate = 0;
    int m_nCplStart = 0;
    int m_nCplBits = 0;
    int m_nRateBits = 5;
    int m_nRateSteps = 32;
    int m_nCoded = 0;
    uint32_t m_ulDither = 1;
    uint8_t m_key[4] = {};
    bool m_bLostPrevious = false;
    bool m_bInited = false;

    std::vector<uint32_t> m_words;
    int m_nWordPos = 0;
    int m_nBitPos = 0;
    int m_nBitsRead = 0;
    int m_nBitsInFrame = 0;

    std::vector<Channel> m_channels;
    std::vector<float> m_joint;
    std::vector<Tree> m_envelopeTrees;
    std::vector<Tree> m_vectorTrees;
    Tree m_couplingTree;

    std::vector<std::complex<float>> m_preTwiddle;
    std::vector<std::complex<float>> m_postTwiddle;
    std::vector<float> m_window;
    std::vector<std::complex<float>> m_fftTwiddle;
    std::vector<int> m_bitReverse;
    std::vector<std::complex<float>> m_fftData;
    std::vector<float> m_mltScratch;
    std::vector<float> m_imltOut;
    float m_gainStep[23] = {};
};
