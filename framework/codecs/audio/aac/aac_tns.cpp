// Temporal noise shaping: an all-pole filter over a range of bands of each window, its direct-form
// coefficients built from the coded reflection coefficients.
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// Filters the spectrum in place, window by window. ewac_TNSFilter walks the coded filters from the
// top band down, tnsDirectForm turns one filter's coefficients into direct form, and
// tnsFilterRange runs it between two band offsets. The magnitudes of the filtered values are ORed
// together, and the channel's guard bits are lowered from that at the end.
constexpr int kTNSMaxOrder = 20;

// Direct-form coefficients with 20 fraction bits, negated, from the coded reflection coefficients.
void tnsDirectForm(const int8_t* coded, int order, int resolution, int32_t* a)
{
    // Resolution 3 reads the first table and 4 the second.
    const int32_t* reflection = ewac_Tables().tnsCoef[resolution - 3];
    int32_t b[kTNSMaxOrder];
    for (int m = 0; m < order; m++) {
        // The coded value is signed; the mask folds it onto places 0 to 15, so -1 reads place 15.
        const int32_t k = reflection[coded[m] & 15];
        // Each step needs the old a[i] and its mirror a[m - 1 - i], so the results wait in b. With
        // m = 2, b[1] still needs the a[0] that writing in place would have replaced.
        for (int i = 0; i < m; i++)
            b[i] = static_cast<int32_t>(static_cast<int64_t>(a[i]) - 2 * static_cast<int64_t>(ewac_MulHigh(k, a[m - 1 - i])));
        for (int i = 0; i < m; i++)
            a[i] = b[i];
        // The shift by 11 takes k from 31 fraction bits to the 20 of the direct form.
        a[m] = k >> 11;
    }
}

uint32_t tnsFilterRange(int32_t* coef, int start, int end, bool downward, const int32_t* a, int order)
{
    int32_t state[kTNSMaxOrder] = {};
    uint32_t magnitudes = 0;
    const int count = end - start;
    for (int step = 0; step < count; step++) {
        const int n = downward ? end - 1 - step : start + step;
        // The sum is kept modulo 2^64, as a 64-bit accumulator does: a filter of the largest order
        // with extreme coefficients may pass that range, and the wrap is then what it gives.
        uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(coef[n]) * (1 << 20));
        // The coefficients are already negated, so past outputs are added; state[0] is the newest.
        for (int j = 0; j < order; j++)
            sum += static_cast<uint64_t>(static_cast<int64_t>(state[j]) * a[j]);
        const int32_t y = ewac_Saturate32(static_cast<int64_t>(sum) >> 20);
        for (int j = order - 1; j > 0; j--)
            state[j] = state[j - 1];
        state[0] = y;
        coef[n] = y;
        magnitudes |= ewac_Magnitude(y);
    }
    return magnitudes;
}

}  // namespace

int ewac_TNSFilter(AACDecoderInstance* inst, int ch)
{
    AACWorkState* ws = inst ? inst->psInfoBase : nullptr;
    if (!ws)
        return AACErrNullPointer;
    const AACTNSInfo* ti = &ws->tnsInfo[ch];
    if (!ti->tnsDataPresent)
        return AACErrNone;
    const AACICSInfo* icsInfo = &ws->icsInfo[ch];
    const bool eightShort = icsInfo->winSequence == AACEightShort;
    const int profile = inst->profile >= 0 && inst->profile <= 2 ? inst->profile : AACProfileLC;
    const int idx = ws->sampRateIdx;
    const int windows = eightShort ? 8 : 1;
    const int bands = eightShort ? ewac_sfBandTotalShort[idx] : ewac_sfBandTotalLong[idx];
    const int maxBands = eightShort ? ewac_tnsMaxBandsShort[profile][idx] : ewac_tnsMaxBandsLong[profile][idx];
    const int maxOrder = eightShort ? ewac_tnsMaxOrderShort[profile] : ewac_tnsMaxOrderLong[profile];
    const int16_t* sfbOffsets = eightShort ? ewac_sfBandOffsetsShort(idx) : ewac_sfBandOffsetsLong(idx);
    const int limit = maxBands < icsInfo->maxSFB ? maxBands : icsInfo->maxSFB;

    uint32_t magnitudes = 0;
    int filter = 0;
    const int8_t* coded = ti->coef;
    for (int w = 0; w < windows; w++) {
        int32_t* coef = ws->coef[ch] + w * kAACShortLength;
        // Lengths count down from the full band total, not from the limit. With 49 bands, a limit
        // of 40 and a first length of 20, the filter spans bands 29 to 49 but runs only from
        // offset 29 to offset 40.
        int top = bands;
        for (int f = 0; f < ti->numFilt[w]; f++, filter++) {
            const int bottom = top - ti->length[filter] > 0 ? top - ti->length[filter] : 0;
            const int order = ti->order[filter] < maxOrder ? ti->order[filter] : maxOrder;
            if (order > 0) {
                const int start = sfbOffsets[bottom < limit ? bottom : limit];
                const int end = sfbOffsets[top < limit ? top : limit];
                if (end > start) {
                    int32_t a[kTNSMaxOrder];
                    tnsDirectForm(coded, order, ti->coefRes[w], a);
                    magnitudes |= tnsFilterRange(coef, start, end, ti->dir[filter] != 0, a, order);
                }
            }
            // Steps by the coded order, not the clamped one, and also when the filter was skipped;
            // otherwise the next filter would read this one's coefficients.
            coded += ti->order[filter];
            top = bottom;
        }
    }
    const int gb = ewac_GuardBitsOf(magnitudes);
    // Only filtered values were measured, so the count may go down but not up.
    if (gb < ws->gbCurrent[ch])
        ws->gbCurrent[ch] = gb;
    return AACErrNone;
}
