// Walks the scale-factor bands of one channel's coded windows: for each group, window and band below the
// coded maximum, the band's index into the codebook and scale-factor arrays and its coefficient range.
#pragma once

#include "framework/codecs/audio/aac/aac_state.h"
#include "framework/codecs/audio/aac/aac_tables.h"

template <typename Visit>
void ewac_ForEachCodedBand(const AACICSInfo* icsInfo, int sampRateIdx, Visit&& visit)
{
    const bool eightShort = icsInfo->winSequence == AACEightShort;
    const int16_t* sfbOffsets = eightShort ? ewac_sfBandOffsetsShort(sampRateIdx) : ewac_sfBandOffsetsLong(sampRateIdx);
    const int maxSFB = icsInfo->maxSFB;
    int window = 0;
    for (int g = 0; g < icsInfo->numWinGroup; g++) {
        for (int w = 0; w < icsInfo->winGroupLen[g]; w++, window++) {
            const int base = window * kAACShortLength;
            for (int sfb = 0; sfb < maxSFB; sfb++)
                visit(g * maxSFB + sfb, base + sfbOffsets[sfb], base + sfbOffsets[sfb + 1]);
        }
    }
}
