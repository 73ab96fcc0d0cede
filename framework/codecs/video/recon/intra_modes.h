// Intra prediction modes of a macroblock: sixteen 4x4 modes coded in the context of the
// neighbouring blocks' modes (TW8 and TW9/10 syntaxes), or one 16x16 mode.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/bit_cursor.h"
#include "framework/codecs/video/bitstream/picture_records.h"

namespace vistrel {

// TW8: code number to a pair of ranks (entries 81..87 are (0, 0)).
extern const uint8_t dec_iprob_tw8[88][2];
// TW8: [top context][left context][rank] to a mode 0..8, or 9 = not allowed. A context is the
// neighbour's mode + 1, 0 when the neighbour is missing.
extern const uint8_t (&dec_aic_prob_tw8)[10][10][9];

// TW9/10 codes, each stored with a leading 1 bit in front (a value below 2: no code).
extern const uint8_t aic_top_vlc[16];
// Pair patterns as above-right + 10 * top + 100 * left.
extern const uint16_t aic_table_index[20];
extern const uint16_t (&aic_2mode_vlc)[20][81];
// Single codes by [left + 1][top + 1].
extern const uint8_t (&aic_1mode_vlc)[10][10][9];

// The 16 modes of an intra 4x4 macroblock into modes (blocks 3, 7, 11 and 15 still holding
// those of the left macroblock); aboveModes are the bottom modes of the macroblock above.
// Returns 0, or 10 when a mode is not allowed or the code is invalid; decoding stops there.
int decodeIntraTypes_TW8(const DecoderMBInfo& mb, const uint8_t* aboveModes, uint8_t* modes, BitCursor& cursor);
// TW9/10: returns 0; a block without a matching code gets mode 9 and ends the decoding. In the
// field layout (procedural build) rows 0-1 and 2-3 are the two fields: rows 0 and 2 both border
// the macroblock above, and the left macroblock's rows 0 and 3 border rows 0, 2 and 1, 3.
int decodeIntraTypes(const DecoderMBInfo& mb, const uint8_t* aboveModes, uint8_t* modes, BitCursor& cursor,
                     bool fieldLayout = false);
// The 2-bit mode of an intra 16x16 macroblock, stored in all 16 entries (both syntaxes).
void decodeIntra16x16Type(uint8_t* modes, BitCursor& cursor);

}  // namespace vistrel
