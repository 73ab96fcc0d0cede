/*
 * Decodes bit-packed transform frames of one or two channels into interleaved 16-bit samples.
 * InitDecoder must succeed first: it checks the layout and builds the code trees and transform
 * tables. Decode then unmasks the frame into words that the bit readers share through one read
 * position, so gain, coupling, envelope, rate control and vectors must be read in stream order.
 * Each new spectrum is held for one call while the one before it is transformed, which lets a lost
 * frame be filled in from both sides.
 */
#include "framework/codecs/audio/tarvel2_codec.h"

#include <algorithm>
#include <cstring>

using namespace tarvel;

namespace {

// The envelope and category codes, built once per process.
struct StaticCodes {
    std::vector<uint16_t> powerCode[kEnvelopeTables];
    std::vector<uint8_t> powerBits[kEnvelopeTables];
    std::vector<uint16_t> vectorCode[7];
    std::vector<uint8_t> vectorBits[7];
    // Set before the constructor body runs, which then clears it if one table does not give a
    // valid code; InitDecoder refuses to start in that case.
    bool built = true;
    StaticCodes()
    {
        for (int t = 0; t < kEnvelopeTables; ++t)
            built &= BuildCanonicalCode(kPowerBits + t * kEnvelopeSymbols, kEnvelopeSymbols, powerCode[t], powerBits[t]);
        for (int c = 0; c < 7; ++c)
            built &= BuildCanonicalCode(kVectorBits + VectorTableOffset(c), kVectorSymbols[c], vectorCode[c],
                                        vectorBits[c]);
    }
};

const StaticCodes& Codes()
{
    static const StaticCodes codes;
    return codes;
}

int16_t ToPcm(float value)
{
    // Rounds halves away from zero, so 1.5 gives 2 and -1.5 gives -2. The limits are tested before
    // the cast because converting a float outside the integer's range is undefined.
    const float rounded = value >= 0 ? value + 0.5f : value - 0.5f;
    if (rounded >= 32767.0f)
        return 32767;
    if (rounded <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

}  // namespace

CTarvel2Codec::CTarvel2Codec() { std::memcpy(m_key, kDefaultKeyBytes, sizeof m_key); }

CTarvel2Codec::~CTarvel2Codec() { FreeDecoder(); }

void CTarvel2Codec::SetKeyBytes(const uint8_t key[4]) { std::memcpy(m_key, key, sizeof m_key); }

int CTarvel2Codec::InitDecoder(int nSamples, int nChannels, int nRegions, int nFrameBits, int nSampleRate,
                               int nCplStart, int nCplBits, int* pFlushFrames)
{
    // The checks come before FreeDecoder, so refused parameters leave a decoder that was already
    // running untouched.
    if (nSamples != 256 && nSamples != 512 && nSamples != 1024)
        return -1;
    if (nChannels != 1 && nChannels != 2)
        return -1;
    if (nRegions < 1 || nRegions > nSamples / kRegionSize)
        return -1;
    if (nFrameBits < (nChannels == 1 ? 73 : 194))
        return -1;
    if (nChannels == 2 && (nCplStart < 1 || nCplStart > nRegions || nCplBits < 2 || nCplBits > 6))
        return -1;
    FreeDecoder();
    m_N = nSamples;
    m_nChannels = nChannels;
    m_nRegions = nRegions;
    m_nFrameBits = nFrameBits;
    m_nSampleRate = nSampleRate;
    m_nCplStart = nChannels == 2 ? nCplStart : 0;
    m_nCplBits = nChannels == 2 ? nCplBits : 0;
    // The width of the rate control field: 5 bits for mono, 5 to 7 for stereo by frame size. Five
    // bits allow 32 steps, from 0 to 31 moves through the rate list.
    m_nRateBits = nChannels == 1 ? 5 : (nSamples == 256 ? 5 : nSamples == 512 ? 6 : 7);
    m_nRateSteps = 1 << m_nRateBits;
    // Below the coupling start each region is coded once per channel, above it once for both: 12
    // regions with coupling from region 4 make 8 + 8 = 16 coded regions. For mono the start is 0,
    // so this is just the region count.
    m_nCoded = m_nRegions + m_nCplStart;
    if (!Codes().built || !BuildDecTrees() || !InitMLT() || !InitFFT()) {
        FreeDecoder();
        return -1;
    }
    InitGainControl();
    m_words.assign((nFrameBits + 31) / 32, 0);
    m_channels.assign(nChannels, Channel());
    for (Channel& ch : m_channels) {
        ch.decoding.assign(m_N, 0.0f);
        ch.awaiting.assign(m_N, 0.0f);
        ch.overlap.assign(m_N, 0.0f);
    }
    m_joint.assign(m_nCoded * kRegionSize, 0.0f);
    m_bLostPrevious = false;
    m_bInited = true;
    if (pFlushFrames)
        *pFlushFrames = 3;
    return 0;
}

// Leaves the key bytes alone, so a key set before InitDecoder survives the call made there.
void CTarvel2Codec::FreeDecoder()
{
    m_envelopeTrees.clear();
    m_vectorTrees.clear();
    m_couplingTree.clear();
    m_preTwiddle.clear();
    m_postTwiddle.clear();
    m_window.clear();
    m_fftTwiddle.clear();
    m_bitReverse.clear();
    m_words.clear();
    m_channels.clear();
    m_bInited = false;
}

// Stores the tree as pairs of children, where node k owns entries 2k and 2k + 1. A positive entry
// is a node, a negative one is the complement of a symbol, and 0 means no such code; 0 is free for
// that because the root is never a child and symbol 0 is stored as -1. Symbol 5 with code 10 makes
// entry 1 point to node 1 and puts ~5 = -6 in entry 2.
bool CTarvel2Codec::BuildTree(const std::vector<uint16_t>& codes, const std::vector<uint8_t>& lengths, Tree& tree)
{
    tree.assign(2, 0);
    for (size_t s = 0; s < codes.size(); ++s) {
        const int len = lengths[s];
        if (len == 0)
            continue;
        int node = 0;
        for (int b = len - 1; b >= 0; --b) {
            const int bit = (codes[s] >> b) & 1;
            int32_t& child = tree[2 * node + bit];
            if (b == 0) {
                if (child == 0)
                    child = ~static_cast<int32_t>(s);
                break;
            }
            // A shorter code already ends here, so the set is not prefix-free.
            if (child < 0)
                return false;
            if (child == 0) {
                child = static_cast<int32_t>(tree.size() / 2);
                tree.resize(tree.size() + 2, 0);
            }
            // Read again from the tree, since the resize may have moved the storage that child
            // refers to.
            node = tree[2 * node + bit];
        }
    }
    return true;
}

bool CTarvel2Codec::BuildDecTrees()
{
    const StaticCodes& codes = Codes();
    // The first coded region has no tree because its envelope value is sent as plain bits.
    const int envelopeTrees = std::max(m_nCoded - 1, 0);
    m_envelopeTrees.assign(envelopeTrees, Tree());
    for (int t = 1; t <= envelopeTrees; ++t) {
        // Regions beyond the number of tables share the last one.
        const int table = std::min(t - 1, kEnvelopeTables - 1);
        if (!BuildTree(codes.powerCode[table], codes.powerBits[table], m_envelopeTrees[t - 1]))
            return false;
    }
    m_vectorTrees.assign(7, Tree());
    for (int c = 0; c < 7; ++c)
        if (!BuildTree(codes.vectorCode[c], codes.vectorBits[c], m_vectorTrees[c]))
            return false;
    if (m_nChannels == 2) {
        std::vector<uint16_t> cplCodes;
        std::vector<uint8_t> cplBits;
        // One symbol fewer than the bit width allows, for example 7 symbols for 3 bits, which
        // matches the largest value DecodeCoupleInfo accepts.
        if (!BuildCanonicalCode(kCouplingBits + CouplingTableOffset(m_nCplBits), (1 << m_nCplBits) - 1, cplCodes,
                                cplBits))
            return false;
        if (!BuildTree(cplCodes, cplBits, m_couplingTree))
            return false;
    }
    return true;
}

void CTarvel2Codec::DecodeBytes(const uint8_t* pFrame, int nFrameBits)
{
    // Bits beyond the last whole byte are dropped, and a frame longer than configured is cut,
    // which keeps the writes inside m_words.
    const int bytes = std::min(nFrameBits, m_nFrameBits) / 8;
    std::fill(m_words.begin(), m_words.end(), 0u);
    for (int i = 0; i < bytes; ++i)
        m_words[i / 4] |= static_cast<uint32_t>(pFrame[i] ^ m_key[i % 4]) << (24 - 8 * (i % 4));
    m_nWordPos = 0;
    m_nBitPos = 0;
    m_nBitsRead = 0;
    m_nBitsInFrame = bytes * 8;
}

uint32_t CTarvel2Codec::Unpackbits(int n, int* pRead)
{
    // A request that does not fit takes nothing and gives 0. Only pRead tells this from a real
    // zero, so callers that must notice the end of the frame have to pass it.
    if (n <= 0 || m_nBitsRead + n > m_nBitsInFrame) {
        if (pRead)
            *pRead = 0;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        value = (value << 1) | ((m_words[m_nWordPos] >> (31 - m_nBitPos)) & 1u);
        if (++m_nBitPos == 32) {
            m_nBitPos = 0;
            ++m_nWordPos;
        }
    }
    m_nBitsRead += n;
    if (pRead)
        *pRead = n;
    return value;
}

int CTarvel2Codec::Unpackbit(int* pRead) { return static_cast<int>(Unpackbits(1, pRead)); }

// Walks from the root one bit at a time until it meets a leaf. A missing branch and the end of the
// frame both return symbol 0 with *pFailed set; the flag is never cleared here, so the caller has
// to start it at false.
int CTarvel2Codec::DecodeNextSymbol(const Tree& tree, bool* pFailed)
{
    int node = 0;
    while (true) {
        int read = 0;
        const int bit = Unpackbit(&read);
        const int32_t child = read ? tree[2 * node + bit] : 0;
        if (child == 0) {
            if (pFailed)
                *pFailed = true;
            return 0;
        }
        if (child < 0)
            return ~child;
        node = child;
    }
}

// The count is unary, ended by a 0 bit or the end of the frame. The bits 10 011 1 1001 give one
// entry at location 3 with level 9 - 7 = 2 and a return value of 10 bits.
int CTarvel2Codec::DecodeGainInfo(GAINC& record)
{
    const int start = m_nBitsRead;
    int count = 0;
    int read = 0;
    while (Unpackbit(&read) == 1 && read)
        ++count;
    record.count = std::min(count, 8);
    // Runs over all announced entries although only 8 are kept, so that the read position ends
    // behind the gain data.
    for (int i = 0; i < count; ++i) {
        const int location = static_cast<int>(Unpackbits(3, nullptr));
        const int level = Unpackbit(nullptr) ? static_cast<int>(Unpackbits(4, nullptr)) - 7 : -1;
        if (i < 8) {
            record.location[i] = location;
            record.level[i] = level;
        }
    }
    return m_nBitsRead - start;
}

int CTarvel2Codec::DecodeEnvelope(int* pEnvelope)
{
    const int start = m_nBitsRead;
    // The first value is absolute, from -6 to 57; the later ones are differences from the region
    // before, with symbol 12 meaning no change.
    pEnvelope[0] = static_cast<int>(Unpackbits(6, nullptr)) - 6;
    for (int i = 1; i < m_nCoded; ++i) {
        // Both channels of a region below the coupling start use the same table. With a start of
        // 4, entries 4 and 5 use table 2, entry 7 uses table 3 and entry 8, the first coupled
        // region, goes on with table 4.
        const int t = i < 2 * m_nCplStart ? std::max(1, i / 2) : i - m_nCplStart;
        bool failed = false;
        const int symbol = DecodeNextSymbol(m_envelopeTrees[t - 1], &failed);
        pEnvelope[i] = pEnvelope[i - 1] + symbol - 12;
    }
    return m_nBitsRead - start;
}

void CTarvel2Codec::DequantEnvelope(const int* pEnvelope, float* pScales)
{
    for (int i = 0; i < m_nCoded; ++i)
        pScales[i] = RootPow2(pEnvelope[i]);
}

// The frame does not carry the categories; they are worked out from the envelope and the bit
// budget. Each tie rule and rounding here must therefore match what was used to make the frame, or
// the vectors are read with the wrong trees.
void CTarvel2Codec::Categorize(const int* pEnvelope, int nRegions, int nAvailable, int nSamples, int nSteps,
                               int* pCategories, int* pRateList)
{
    int available = nAvailable;
    // Bits above one per sample count only five eighths: 1200 bits for 1024 samples become 1024 +
    // 110 = 1134.
    if (available > nSamples)
        available = nSamples + (available - nSamples) * 5 / 8;
    const int target = available - 32;
    auto categoryAt = [&](int offset, int j) { return std::clamp((offset - pEnvelope[j]) >> 1, 0, 7); };
    int offset = -32;
    int step = 32;
    // A binary search with steps 32, 16, 8, 4, 2 and 1 over offsets -32 to 31. It moves up as long
    // as the expected bits still reach the target; a higher offset means higher categories.
    for (int pass = 0; pass < 6; ++pass) {
        const int trial = offset + step;
        int bits = 0;
        for (int j = 0; j < nRegions; ++j)
            bits += kExpBits[categoryAt(trial, j)];
        if (bits >= target)
            offset = trial;
        step >>= 1;
    }
    std::vector<int> raising(nRegions), lowering(nRegions);
    int raisingBits = 0;
    for (int j = 0; j < nRegions; ++j) {
        raising[j] = lowering[j] = categoryAt(offset, j);
        raisingBits += kExpBits[raising[j]];
    }
    int loweringBits = raisingBits;
    std::vector<int> lower, upper;
    // Grows two allocations from the same start. While their sum is above twice the budget, one
    // region of the raising set goes up a category; otherwise one region of the lowering set goes
    // down.
    for (int n = 0; n < nSteps - 1; ++n) {
        int pick = -1;
        if (raisingBits + loweringBits > 2 * available) {
            int best = 0;
            for (int j = 0; j < nRegions; ++j) {
                if (raising[j] > 6)
                    continue;
                const int value = offset - pEnvelope[j] - 2 * raising[j];
                // The two searches break ties differently: >= takes the last region of equal value
                // here, while < in the other branch takes the first.
                if (pick < 0 || value >= best) {
                    best = value;
                    pick = j;
                }
            }
            if (pick < 0)
                break;
            raisingBits += kExpBits[raising[pick] + 1] - kExpBits[raising[pick]];
            ++raising[pick];
            upper.push_back(pick);
        } else {
            int best = 0;
            for (int j = 0; j < nRegions; ++j) {
                if (lowering[j] < 1)
                    continue;
                const int value = offset - pEnvelope[j] - 2 * lowering[j];
                if (pick < 0 || value < best) {
                    best = value;
                    pick = j;
                }
            }
            if (pick < 0)
                break;
            loweringBits += kExpBits[lowering[pick] - 1] - kExpBits[lowering[pick]];
            --lowering[pick];
            // Put in front so that the list undoes the lowering in reverse. Lowering region 3 and
            // then 5, with region 2 raised, gives the list 5, 3, 2: two moves from the lowered
            // categories lead back to the start, and the third goes beyond it.
            lower.insert(lower.begin(), pick);
        }
    }
    std::copy(lowering.begin(), lowering.end(), pCategories);
    int n = 0;
    for (int r : lower)
        pRateList[n++] = r;
    for (int r : upper)
        pRateList[n++] = r;
    // Fills the places left when no region could move any further; ExpandCategory skips -1.
    while (n < nSteps - 1)
        pRateList[n++] = -1;
}

// Applies the first nRateControl moves of the list. The field has m_nRateBits bits, so its largest
// value equals the length of the list and cannot run past it.
void CTarvel2Codec::ExpandCategory(int* pCategories, const int* pRateList, int nRateControl)
{
    for (int i = 0; i < nRateControl; ++i)
        if (pRateList[i] >= 0)
            pCategories[pRateList[i]] = std::min(pCategories[pRateList[i]] + 1, 7);
}

// A symbol packs several magnitudes as digits of one number, last value lowest. With base 3 and
// two values, symbol 7 splits into 2 and 1. The sign bits follow each symbol, for nonzero values
// only. Valid for categories 0 to 6; returns true on failure.
bool CTarvel2Codec::UnpackSQVH(int c, int* pIndices)
{
    bool failed = false;
    const int base = kMaxIndex[c] + 1;
    const int vd = kValuesPerVector[c];
    for (int v = 0; v < kVectorsPerRegion[c]; ++v) {
        int symbol = DecodeNextSymbol(m_vectorTrees[c], &failed);
        int* vector = pIndices + v * vd;
        for (int k = vd - 1; k >= 0; --k) {
            // Divides by the base through a scaled reciprocal and a shift by 20.
            const int quotient = static_cast<int>((static_cast<uint32_t>(symbol) * kInvRadix[c]) >> 20);
            vector[k] = symbol - base * quotient;
            symbol = quotient;
        }
        for (int k = 0; k < vd; ++k) {
            if (vector[k] == 0)
                continue;
            int read = 0;
            const int sign = Unpackbit(&read);
            if (!read)
                failed = true;
            if (sign)
                vector[k] = -vector[k];
        }
    }
    return failed;
}

void CTarvel2Codec::DecodeVectors(int* pCategories, const float* pScales, float* pSpectrum)
{
    int indices[kRegionSize];
    bool failed = false;
    for (int i = 0; i < m_nCoded; ++i) {
        int c = pCategories[i];
        if (!failed && c <= 6 && UnpackSQVH(c, indices))
            failed = true;
        // After a failure the read position can no longer be relied on, so this region and all
        // later ones become category 7, which reads no bits and gets only noise.
        if (failed)
            pCategories[i] = c = 7;
        if (c == 7)
            std::fill(std::begin(indices), std::end(indices), 0);
        float* out = pSpectrum + i * kRegionSize;
        for (int n = 0; n < kRegionSize; ++n) {
            float value;
            if (indices[n] != 0) {
                value = kCentroid[c][std::abs(indices[n]) - 1];
                if (indices[n] < 0)
                    value = -value;
            } else {
                // Values quantised to zero get a fixed level per category with a pseudo-random
                // sign. The generator state is a member, so the signs run on from frame to frame.
                m_ulDither = m_ulDither * 214013u + 2531011u;
                value = kRandSign[(m_ulDither >> 24) & 1] * kDither[c];
            }
            out[n] = value * pScales[i];
        }
    }
}

void CTarvel2Codec::DecodeMLT(int nBits, float* pSpectrum)
{
    // Room for two entries per region, as stereo codes the regions below the coupling start twice.
    int envelope[2 * kMaxRegions];
    float scales[2 * kMaxRegions];
    int categories[2 * kMaxRegions];
    std::vector<int> rateList(m_nRateSteps - 1);
    const int envelopeBits = DecodeEnvelope(envelope);
    const int rateControl = static_cast<int>(Unpackbits(m_nRateBits, nullptr));
    DequantEnvelope(envelope, scales);
    // The budget is what remains for the vectors, so the envelope and rate control bits come off;
    // the caller has already taken off the gain and coupling bits.
    Categorize(envelope, m_nCoded, nBits - envelopeBits - m_nRateBits, m_N, m_nRateSteps, categories,
               rateList.data());
    ExpandCategory(categories, rateList.data(), rateControl);
    DecodeVectors(categories, scales, pSpectrum);
}

int CTarvel2Codec::DecodeCoupleInfo(int* pValues)
{
    const int start = m_nBitsRead;
    const int first = kCouplingBand[m_nCplStart];
    const int last = kCouplingBand[m_nRegions - 1];
    const int maximum = (1 << m_nCplBits) - 2;
    const bool coded = Unpackbit(nullptr) == 1;
    for (int b = first; b <= last; ++b) {
        if (coded) {
            bool failed = false;
            pValues[b] = DecodeNextSymbol(m_couplingTree, &failed);
        } else {
            // The clamp keeps top - v from going negative in JointDecodeMLT: with 3 bits, a stored
            // 7 becomes 6.
            pValues[b] = std::min(static_cast<int>(Unpackbits(m_nCplBits, nullptr)), maximum);
        }
    }
    return m_nBitsRead - start;
}

void CTarvel2Codec::JointDecodeMLT(int nBits, float* pLeft, float* pRight)
{
    int values[kMaxRegions] = {};
    const int cplBits = DecodeCoupleInfo(values);
    DecodeMLT(nBits - cplBits, m_joint.data());
    const float* joint = m_joint.data();
    // Below the coupling start, left and right regions alternate in the joint spectrum: region 1
    // is at places 2 and 3.
    for (int j = 0; j < m_nCplStart; ++j) {
        std::copy_n(joint + 2 * j * kRegionSize, kRegionSize, pLeft + j * kRegionSize);
        std::copy_n(joint + (2 * j + 1) * kRegionSize, kRegionSize, pRight + j * kRegionSize);
    }
    const float* scale = CouplingScales(m_nCplBits);
    const int top = (1 << m_nCplBits) - 2;
    for (int j = m_nCplStart; j < m_nRegions; ++j) {
        const int v = values[kCouplingBand[j]];
        const float* from = joint + (m_nCplStart + j) * kRegionSize;
        for (int n = 0; n < kRegionSize; ++n) {
            // The two channels read the scale table from opposite ends. With 3 bits top is 6, so
            // value 3 gives both the same factor, while 0 gives left the first entry and right the
            // last.
            pLeft[j * kRegionSize + n] = from[n] * scale[v];
            pRight[j * kRegionSize + n] = from[n] * scale[top - v];
        }
    }
    std::fill(pLeft + m_nRegions * kRegionSize, pLeft + m_N, 0.0f);
    std::fill(pRight + m_nRegions * kRegionSize, pRight + m_N, 0.0f);
}

void CTarvel2Codec::ConcealAfterLoss(Channel& ch, bool bLost)
{
    if (bLost || ch.gain[0].count > 0) {
        for (float& v : ch.awaiting)
            v *= 0.75f;
    } else if (ch.gain[2].count > 0) {
        ch.gain[1] = ch.gain[0];
        for (int n = 0; n < m_N; ++n)
            ch.awaiting[n] = 0.75f * ch.decoding[n];
    } else {
        for (int n = 0; n < m_N; ++n)
            ch.awaiting[n] = (ch.awaiting[n] + ch.decoding[n]) * 0.5f;
    }
}

int CTarvel2Codec::Decode(const uint8_t* pFrame, int nFrameBits, bool bLost, int16_t* pOut)
{
    if (!m_bInited)
        return 0;
    // A lost frame leaves pFrame unread and gain[0] as it was, so the last gain record is carried
    // on.
    if (!bLost) {
        DecodeBytes(pFrame, nFrameBits);
        const int gainBits = DecodeGainInfo(m_channels[0].gain[0]);
        const int bits = m_nBitsInFrame - gainBits;
        if (m_nChannels == 2) {
            // A stereo frame carries a single gain record, which both channels use.
            m_channels[1].gain[0] = m_channels[0].gain[0];
            JointDecodeMLT(bits, m_channels[0].decoding.data(), m_channels[1].decoding.data());
        } else {
            // DecodeMLT writes only the coded regions, so the rest must be cleared; for stereo,
            // JointDecodeMLT does this itself.
            std::fill(m_channels[0].decoding.begin(), m_channels[0].decoding.end(), 0.0f);
            DecodeMLT(bits, m_channels[0].decoding.data());
        }
    }
    for (int c = 0; c < m_nChannels; ++c) {
        Channel& ch = m_channels[c];
        if (m_bLostPrevious)
            ConcealAfterLoss(ch, bLost);
        // Transforms the held spectrum, not the one just decoded, so the output runs one frame
        // behind the input.
        IMLTNoOverlap(ch.awaiting.data(), m_imltOut.data());
        GainCompensate(m_imltOut.data(), ch.gain[2], ch.gain[1], ch.overlap.data(), m_mltScratch.data());
        for (int n = 0; n < m_N; ++n)
            pOut[n * m_nChannels + c] = ToPcm(m_mltScratch[n]);
        // Swapping moves the new spectrum into waiting without a copy. After a loss there is
        // nothing new, and the old spectrum stays for ConcealAfterLoss.
        if (!bLost)
            std::swap(ch.decoding, ch.awaiting);
        // The records move along with the spectra, oldest first, so that none is overwritten
        // before it has been passed on.
        ch.gain[2] = ch.gain[1];
        ch.gain[1] = ch.gain[0];
    }
    m_bLostPrevious = bLost;
    return 0;
}
