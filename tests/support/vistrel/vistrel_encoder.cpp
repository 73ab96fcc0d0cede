#include "tests/support/vistrel/vistrel_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/vistrel/vistrel_code_writer.h"
#include "tests/support/vistrel/vistrel_resample_model.h"

namespace vistrel_writer {

namespace {

// Type rows of TW9/10 P and B pictures; the last code of each row is the escape.
constexpr uint8_t kEncoderPTypes[7] = {kModelIntra, kModelIntra16x16, kModelP16x16, kModelP8x8,
                                       kModelP16x8, kModelP8x16,      kModelP16x16DC};
// The position of a type here is both its row and its column in the matching code table, so the
// order of this list and of the table must change together.
constexpr uint8_t kEncoderBTypes[6] = {kModelIntra, kModelIntra16x16, kModelBForward,
                                       kModelBBackward, kModelBBidir, kModelBDirect};
// The row is the index typeRow() returns, the column the index of the type being coded. With row 2
// (neighbours mostly kModelP16x16), another kModelP16x16 costs the single bit "1", while
// kModelIntra costs "01101". Within a row no code may begin another, or the reader could not tell
// where one ends.
const char* const kEncoderPRows[7][8] = {
    {"1", "01", "001", "000001", "00001", "0001", "0000001", "0000000"},
    {"001", "1", "01", "0000001", "000001", "00001", "0001", "0000000"},
    {"01101", "0101", "1", "0100", "001", "000", "0111", "01100"},
    {"1001", "10001", "01", "00", "101", "11", "100001", "100000"},
    {"00001", "000001", "1", "0001", "01", "001", "0000001", "0000000"},
    {"00001", "000001", "1", "0001", "001", "01", "0000001", "0000000"},
    {"000001", "001", "01", "0000001", "00001", "0001", "1", "0000000"},
};
// The one-bit code does not always sit on the diagonal: row 5, chosen by kModelBDirect neighbours,
// gives "1" to entry 3 and "01" to entry 5.
const char* const kEncoderBRows[6][7] = {
    {"01", "101", "00", "11", "10001", "1001", "10000"},
    {"0001", "1", "001", "01", "000001", "00001", "000000"},
    {"000001", "0001", "1", "01", "00001", "001", "000000"},
    {"01001", "001", "000", "1", "0101", "011", "01000"},
    {"000001", "00001", "001", "01", "0001", "1", "000000"},
    {"000001", "00001", "001", "1", "0001", "01", "000000"},
};

// The rows of pictures with the extended types (procedural build); the last code is the escape.
constexpr uint8_t kEncoderPExtTypes[10] = {kModelIntra,    kModelIntra16x16, kModelP16x16,    kModelP8x8,
                                           kModelP16x8,    kModelP8x16,      kModelP16x16DC,  kModelExtP16x16,
                                           kModelExtP16x8, kModelExtP8x8};
// Ten entries, as in the extended P list; rowTypes() relies on both having the same length.
constexpr uint8_t kEncoderBExtTypes[10] = {kModelIntra,  kModelIntra16x16, kModelBForward, kModelBBackward,
                                           kModelBBidir, kModelBDirect,    kModelExtB15,   kModelExtB16,
                                           kModelExtB17, kModelExtB18};
const char* const kEncoderPExtRows[10][11] = {
    {"1", "0101", "0100", "000001", "0011", "00001", "0000001", "0010", "011", "0001", "0000000"},
    {"011", "1", "010", "0000001", "0011", "00001", "00000001", "0010", "0001", "000001", "00000000"},
    {"00001", "000001", "11", "0011", "011", "010", "0000001", "0010", "10", "0001", "0000000"},
    {"00001", "000001", "11", "10", "011", "010", "0000001", "0011", "0010", "0001", "0000000"},
    {"0011", "000001", "11", "011", "10", "010", "0000001", "0010", "0001", "00001", "0000000"},
    {"00001", "000001", "11", "011", "010", "10", "0000001", "0011", "0010", "0001", "0000000"},
    {"0101", "11", "10", "00011", "0100", "0011", "011", "0010", "00010", "00001", "00000"},
    {"0011", "00011", "11", "00010", "00001", "000001", "0000001", "10", "01", "0010", "0000000"},
    {"0001", "0000001", "011", "000011", "000010", "000001", "00000001", "010", "1", "001", "00000000"},
    {"011", "0000001", "010", "0001", "00001", "000001", "00000001", "001", "11", "10", "00000000"},
};
// The escape's length depends on the row ("000000" in row 0, "00000" in row 1), so it has to be
// taken from the same row as the type code that follows it.
const char* const kEncoderBExtRows[10][11] = {
    {"1", "00011", "00010", "0101", "0100", "000001", "0011", "00001", "011", "0010", "000000"},
    {"101", "11", "0101", "100", "0100", "00001", "0011", "0010", "011", "0001", "00000"},
    {"0011", "000001", "11", "101", "100", "0010", "0001", "00001", "011", "010", "000000"},
    {"0011", "000001", "101", "11", "100", "0010", "00001", "011", "0001", "010", "000000"},
    {"000001", "0000001", "0101", "011", "1", "00001", "0100", "0011", "0010", "0001", "0000000"},
    {"0101", "0100", "101", "11", "100", "011", "00001", "0011", "0010", "0001", "00000"},
    {"0001", "000001", "101", "00001", "100", "0000001", "011", "010", "11", "001", "0000000"},
    {"0011", "000001", "00011", "0010", "011", "00010", "00001", "11", "010", "10", "000000"},
    {"0101", "000001", "0100", "00001", "0011", "0000001", "0010", "0001", "1", "011", "0000000"},
    {"0101", "0000001", "0100", "0011", "0010", "000001", "00001", "0001", "011", "1", "0000000"},
};

// Relies on the four extended B type numbers being consecutive.
bool isExtendedB(uint8_t t) { return t >= kModelExtB15 && t <= kModelExtB18; }

// The extended types with two or four vectors, whose motion edges are marked by fields.
bool isExtendedSeveral(uint8_t t)
{
    // kModelExtP16x16, kModelExtB15 and kModelExtB16 are left out: they carry one vector, so
    // motionMarks() treats them like any whole-macroblock type.
    return t == kModelExtP16x8 || t == kModelExtP8x8 || t == kModelExtB17 || t == kModelExtB18;
}

// Writes the string's first character first; '1' gives a one and any other character a zero.
void writeBitsOf(VistrelBitWriter& writer, const char* bits)
{
    for (const char* p = bits; *p; ++p) {
        writer.bit(*p == '1' ? 1 : 0);
    }
}

// The value sent is the new quantiser itself, not a difference: 18 goes out as 0 followed by
// 10010.
void writeQuantChange(VistrelBitWriter& writer, uint32_t quant) { writer.bit(0).bits(quant & 31, 5); }

bool isIntra(uint8_t t) { return t == kModelIntra || t == kModelIntra16x16; }

// Number of vectors the stream carries for a type. Intra, skip and direct give 0, so
// encodeMacroblock() leaves their vectors at zero. The two of kModelBBidir are forward and
// backward over the same area, not two halves.
int vectorCount(uint8_t t)
{
    switch (t) {
    case kModelP16x16:
    case kModelBForward:
    case kModelBBackward:
    case kModelP16x16DC:
    case kModelExtP16x16:
    case kModelExtB15:
    case kModelExtB16: return 1;
    case kModelP16x8:
    case kModelP8x16:
    case kModelBBidir:
    case kModelExtP16x8:
    case kModelExtB17:
    case kModelExtB18: return 2;
    case kModelP8x8:
    case kModelExtP8x8: return 4;
    default: return 0;
    }
}

// Quantiser that picks the code tables, which can differ from the one that scales the levels. TW8
// stays with the slice's value even after a macroblock changes quantiser. Otherwise the offset
// raises low quantisers: with offset 2, 18 gives 28, 19 gives 24 and 26 stays 26.
uint32_t encoderTableQuant(bool tw8, uint32_t quant, uint32_t sliceQuant, uint32_t offset)
{
    if (tw8) {
        return sliceQuant;
    }
    switch (offset) {
    case 1: return quant <= 25 ? quant + 5 : quant;
    case 2: return quant <= 18 ? quant + 10 : (quant <= 25 ? quant + 5 : quant);
    default: return quant;
    }
}

// The blocks (4x4 units within the macroblock) vector i of a type covers.
void vectorBlocks(uint8_t type, int i, int& x0, int& y0, int& w, int& h)
{
    // Starts from the whole macroblock and narrows it for split types. Vector 3 of kModelP8x8
    // gives x0 = 2, y0 = 2, w = h = 2; vector 1 of a 16x8 type gives y0 = 2, h = 2 at full width.
    x0 = y0 = 0;
    w = h = 4;
    if (type == kModelP8x8 || type == kModelExtP8x8) {
        x0 = 2 * (i % 2), y0 = 2 * (i / 2), w = h = 2;
    } else if (type == kModelP16x8 || type == kModelExtP16x8 || type == kModelExtB17 || type == kModelExtB18) {
        y0 = 2 * i, h = 2;
    } else if (type == kModelP8x16) {
        x0 = 2 * i, w = 2;
    }
}

// The co-located macroblock at luma (x, y), all three planes.
void copyMacroblock(const VistrelModelPicture& from, VistrelModelPicture& to, int x, int y)
{
    for (int dy = 0; dy < 16; ++dy) {
        for (int dx = 0; dx < 16; ++dx) {
            to.y(x + dx, y + dy) = uint8_t(from.y.at(x + dx, y + dy));
        }
    }
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
            to.u(x / 2 + dx, y / 2 + dy) = uint8_t(from.u.at(x / 2 + dx, y / 2 + dy));
            to.v(x / 2 + dx, y / 2 + dy) = uint8_t(from.v.at(x / 2 + dx, y / 2 + dy));
        }
    }
}

// Everything that lives as long as one picture. It holds references to the settings and the script
// and plain pointers into the encoder's stored references, so all of these must stay in place
// until the picture is finished.
struct EncoderPictureState {
    const VistrelEncoderSettings& settings;
    const VistrelEncoderPicture& script;
    VistrelModelPicture current;
    VistrelModelVectorField field;
    std::vector<VistrelDeblockRecord> records;
    // Intra mode contexts: the bottom four modes of the latest macroblock in each column, and the
    // right-hand four of the macroblock coded last. Neither is cleared at a slice or row start;
    // the edge flags handed over with them mark which neighbours count.
    std::vector<uint8_t> aboveModes;
    std::array<uint8_t, 4> leftModes{};
    const VistrelModelPicture* older = nullptr;
    const VistrelModelPicture* newer = nullptr;
    // The newest I/P picture's field: a B picture's co-located macroblocks.
    const VistrelModelVectorField* colocated = nullptr;
    VistrelModelSettings model;
    // The quantiser in force, which a macroblock may change for those after it, and the value the
    // slice started with. encode() sets both at every slice.
    uint32_t runningQuant = 0;
    uint32_t sliceQuant = 0;
    // Skipped macroblocks since the last coded one, used by TW9/10 P and B pictures, where a skip
    // writes nothing until the next coded macroblock or the slice's end.
    uint32_t pendingSkips = 0;
    // The search's copy of the picture: only the macroblock searched last differs from the
    // current picture, so that a search need not copy the whole picture.
    mutable std::optional<VistrelModelPicture> searchCopy;
    // Luma position of the macroblock searched last; -1 until the first search.
    mutable int searchedX = -1, searchedY = -1;

    // The sizes of records and aboveModes are read from field, so field has to stay declared ahead
    // of them: members are initialised in declaration order.
    EncoderPictureState(const VistrelEncoderSettings& s, const VistrelEncoderPicture& p)
        : settings(s), script(p), current(s.width, s.height), field(s.width / 16, s.height / 16),
          records(static_cast<size_t>(field.mbCols * field.mbRows)), aboveModes(static_cast<size_t>(4 * field.mbCols))
    {
    }

    bool tw8() const { return settings.tw8; }
    bool extended() const { return script.extendedTypes; }
    uint32_t tableQuant() const
    {
        return encoderTableQuant(settings.tw8, runningQuant, sliceQuant, script.vlcSetOffset);
    }

    // The types of the picture's type rows (P or B, ordinary or extended), escape excluded.
    const uint8_t* rowTypes(int& entries) const
    {
        const bool b = script.picType == 2;
        entries = extended() ? 10 : (b ? 6 : 7);
        return extended() ? (b ? kEncoderBExtTypes : kEncoderPExtTypes) : (b ? kEncoderBTypes : kEncoderPTypes);
    }
    uint32_t typeRow(int k) const;
    void motionMarks(int k);
    bool reconstruct(int k, const VistrelEncoderMacroblock& mb, uint32_t cbp, uint32_t qp);
    bool encodeMacroblock(VistrelBitWriter& writer, int k, const VistrelEncoderMacroblock& mb);
    void markMissing(int k);
    VistrelEncoderMacroblock chooseMacroblock(int k) const;
};

// Chooses the code row by a vote of up to four neighbours: left, above left, above and above
// right. The most frequent type wins and a tie goes to the lower type number, since only a
// strictly larger count replaces the leader. Without usable neighbours, or when the winner has no
// row of its own, the result is row 0.
uint32_t EncoderPictureState::typeRow(int k) const
{
    const int cols = field.mbCols;
    const uint8_t e = field.edges[size_t(k)];
    const int lastCounter = extended() ? 21 : 14;
    int counts[22] = {};
    // Type numbers past the last counter share that counter, which keeps the index inside counts.
    auto count = [&](int n) { ++counts[std::min<int>(field.types[size_t(n)], lastCounter)]; };
    if (!(e & 1)) {
        count(k - 1);
        // The above-left macroblock is judged by the left neighbour's own "no above" flag. With 11
        // columns and a slice starting at 5, macroblock 16 has 5 above it, but 15 is flagged, so
        // 4, which lies outside the slice, is not counted.
        if (!(field.edges[size_t(k - 1)] & 4)) {
            count(k - 1 - cols);
        }
    }
    if (!(e & 4)) {
        count(k - cols);
        if (!(e & 2)) {
            count(k - cols + 1);
        }
    }
    const bool b = script.picType == 2;
    // A skip votes as the type whose motion it resembles in this table: direct in B pictures,
    // kModelP16x16 in P pictures. Clearing its own counter afterwards keeps it from winning the
    // vote itself.
    counts[b ? kModelBDirect : kModelP16x16] += counts[kModelSkip];
    counts[kModelSkip] = 0;
    int best = kModelSkip, most = 0;
    for (int t = 0; t <= lastCounter; ++t) {
        if (counts[t] > most) {
            most = counts[t];
            best = t;
        }
    }
    int entries = 0;
    const uint8_t* types = rowTypes(entries);
    // Entry 0 need not be looked for, because 0 is also the answer when nothing matches.
    for (int i = 1; i < entries; ++i) {
        if (types[i] == best) {
            return uint32_t(i);
        }
    }
    return 0;
}

// The motion-edge marks of macroblock k (deblockBits, or the TW8 cbp bits).
void EncoderPictureState::motionMarks(int k)
{
    if (script.deblockOff) {
        return;
    }
    const int cols = field.mbCols;
    VistrelDeblockRecord& rec = records[size_t(k)];
    uint8_t type = rec.type;
    const VistrelModelVectorField* vectors = &field;
    // Skip and direct macroblocks of a B picture send no vectors, so both the type and the vectors
    // are taken from the co-located macroblock of the newest reference. Both sides of an edge are
    // then read from that reference's field, whatever the neighbour's own B type is.
    if (script.picType == 0 || (script.picType == 2 && (type == kModelSkip || type == kModelBDirect))) {
        type = colocated ? colocated->types[size_t(k)] : uint8_t(kModelSkip);
        vectors = script.picType == 0 ? &field : colocated;
    }
    if (!vectors) {
        return;
    }
    // Types whose vectors can change inside the macroblock, so that the middle edges are compared
    // as well as the outer ones. TW8 has only kModelP8x8 here.
    const bool several = tw8() ? type == kModelP8x8 : (type == kModelP8x8 || type == kModelP16x8 || type == kModelP8x16);
    // The procedural build's extended types mark by fields: blocks of rows 0 and 1 only, each
    // marked block setting its bit and the one a row below, row 1 counting as row 2.
    const bool byFields = settings.procedural && isExtendedSeveral(type);
    const uint8_t e = field.edges[size_t(k)];
    const int bx0 = 4 * (k % cols), by0 = 4 * (k / cols);
    auto vec = [&](int bx, int by) { return vectors->blocks[size_t(by * vectors->stride() + bx)]; };
    // An edge counts as a motion edge when either component differs by 4 or more: (3, 3) against
    // (0, 0) is not one, (4, 0) is.
    auto differ = [](VistrelModelVector a, VistrelModelVector b) {
        return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4;
    };
    auto mark = [&](int n, bool vertical) {
        // Block 2 sets bits 2 and 6. Block 6, in row 1, becomes m = 10 and sets bits 10 and 14.
        if (byFields) {
            const int m = n < 4 ? n : n + 4;
            rec.deblockBits |= (1u << m) | (1u << (m + 4));
            return;
        }
        if (!tw8()) {
            rec.deblockBits |= 1u << n;
            return;
        }
        // TW8 has no separate mark word: the bit goes into the coded-block pattern of the blocks
        // on both sides of the edge. At a macroblock border the other block belongs to an earlier
        // record: vertical n = 4 also sets bit 7 of the left macroblock, horizontal n = 1 sets bit
        // 13 of the one above. A record can therefore still change after its own macroblock is
        // done.
        rec.cbp |= 1u << n;
        if (vertical) {
            if (n % 4) {
                rec.cbp |= 1u << (n - 1);
            } else {
                records[size_t(k - 1)].cbp |= 1u << (n + 3);
            }
        } else if (n >= 4) {
            rec.cbp |= 1u << (n - 4);
        } else {
            records[size_t(k - cols)].cbp |= 1u << (n + 12);
        }
    };
    for (int n = 0; n < 16; ++n) {
        const int c = n % 4, r = n / 4;
        // Column 0 is left out when the left edge flag is set, which also keeps vec() from reading
        // left of the picture and mark() from reaching for macroblock k - 1.
        bool verticalListed = several ? (c % 2 == 0 && (c != 0 || !(e & 1))) : (c == 0 && !(e & 1));
        if (byFields) {
            // Column 2 matters only for kModelExtP8x8; the other field types have full-width
            // halves and so no vector change there.
            verticalListed = r < 2 && (c == 0 ? !(e & 1) : (c == 2 && type == kModelExtP8x8));
        }
        if (verticalListed && differ(vec(bx0 + c, by0 + r), vec(bx0 + c - 1, by0 + r))) {
            mark(n, true);
        }
    }
    for (int n = 0; n < 16; ++n) {
        const int c = n % 4, r = n / 4;
        // For the field types only the top border is compared, although they hold several vectors.
        const bool horizontalListed =
            several && !byFields ? (r % 2 == 0 && (r != 0 || !(e & 4))) : (r == 0 && !(e & 4));
        if (horizontalListed && differ(vec(bx0 + c, by0 + r), vec(bx0 + c, by0 + r - 1))) {
            mark(n, false);
        }
    }
}

// Rebuilds macroblock k into the current picture and returns false if the model refuses it. It
// reads the vectors from field, so encodeMacroblock() must have stored them first.
bool EncoderPictureState::reconstruct(int k, const VistrelEncoderMacroblock& mb, uint32_t cbp, uint32_t qp)
{
    const int cols = field.mbCols;
    const int x = 16 * (k % cols), y = 16 * (k / cols);
    // A P skip is a plain copy of the reference at the same position, so neither the residual nor
    // the prediction model is involved.
    if (script.picType == 1 && mb.type == kModelSkip) {
        copyMacroblock(*older, current, x, y);
        return true;
    }
    VistrelResidualInput residual;
    residual.tw8 = tw8();
    residual.iPicture = script.picType == 0;
    residual.mbType = mb.type;
    residual.quant = qp;
    residual.levels = mb.levels;
    residual.cbp = mb.type == kModelSkip ? 0 : cbp;
    residual.dcLevels = mb.dcLevels;
    const VistrelResidualOutput r = modelResidual(residual);
    VistrelModelMacroblock m;
    m.mbType = mb.type;
    m.edgeFlags = field.edges[size_t(k)];
    m.x = x, m.y = y;
    std::copy(mb.intraModes.begin(), mb.intraModes.end(), m.intraModes);
    m.fieldLayout = mb.type == kModelIntra && mb.fieldLayout;
    for (int q = 0; q < 4; ++q) {
        const int bx = 2 * (q % 2), by = 2 * (q / 2);
        // The top-left 4x4 block stands for its 8x8 quarter, which works because no type splits
        // motion finer than 8x8.
        m.quarter[q] = field.block(4 * (k % cols) + bx, 4 * (k / cols) + by);
    }
    // The blocks in field hold only the forward vector of this type, so the backward one comes
    // straight from the macroblock.
    if (mb.type == kModelBBidir) {
        m.backward = mb.vectors[1];
    }
    if (colocated && script.picType == 2) {
        m.colocatedType = colocated->types[size_t(k)];
        for (int q = 0; q < 4; ++q) {
            m.colocated[q] = colocated->blocks[size_t((4 * (k / cols) + 2 * (q / 2)) * colocated->stride() +
                                                      4 * (k % cols) + 2 * (q % 2))];
        }
    }
    for (int b = 0; b < 24; ++b) {
        m.blockEmpty[b] = r.blockEmpty[b];
        std::copy(r.residual[b], r.residual[b] + 16, m.residual[b]);
    }
    return modelReconstructMacroblock(current, older, newer, m, model) == 0;
}

// Codes one macroblock, or returns false if it can't be expressed. All bits go to a local writer
// first, so a failed attempt leaves the slice's stream, the skip run, the deblocking record and
// the mode contexts as they were. It may have overwritten this macroblock's type, vectors and
// pixels, which the next attempt sets again.
bool EncoderPictureState::encodeMacroblock(VistrelBitWriter& writer, int k, const VistrelEncoderMacroblock& mb)
{
    const int cols = field.mbCols;
    const uint8_t type = mb.type;
    const int bx0 = 4 * (k % cols), by0 = 4 * (k / cols);
    const uint8_t edges = field.edges[size_t(k)];
    VistrelBitWriter bits;
    const bool coded = type != kModelSkip;
    const bool quantChange = coded && mb.newQuant && !(tw8() && script.picType == 0);
    const uint32_t qp = quantChange ? (*mb.newQuant & 31) : runningQuant;

    // Type.
    if (script.picType == 0) {
        if (!isIntra(type)) {
            return false;
        }
        if (tw8()) {
            bits.bit(type == kModelIntra16x16 ? 1 : 0);
        } else if (quantChange) {
            // "1" and "01" are the plain type codes, which leaves 00 free as the escape. A change
            // to quantiser 20 with kModelIntra16x16 is written 00, 0, 10100, 1.
            bits.bits(0, 2);
            writeQuantChange(bits, qp);
            bits.bit(type == kModelIntra16x16 ? 1 : 0);
        } else {
            writeBitsOf(bits, type == kModelIntra16x16 ? "1" : "01");
        }
    } else if (tw8()) {
        // Code numbers indexed by type, -1 where the picture kind lacks the type. A quantiser
        // change adds 5: type 0 is code 4, or 9 with a change.
        static constexpr int kPCodes[8] = {4, 5, 1, 2, -1, -1, 0, -1};
        static constexpr int kBCodes[8] = {4, 5, -1, -1, 2, 3, 0, 1};
        const int code = type < 8 ? (script.picType == 2 ? kBCodes[type] : kPCodes[type]) : -1;
        if (code < 0) {
            return false;
        }
        bits.codeNumber(uint32_t(code + (quantChange ? 5 : 0)));
        if (quantChange) {
            writeQuantChange(bits, qp);
        }
    } else if (coded) {
        // The skip run goes out ahead of every coded macroblock as run + 1, so 1 means no skips
        // and 3 means two.
        bits.codeValue(pendingSkips + 1);
        const bool b = script.picType == 2;
        int entries = 0;
        const uint8_t* types = rowTypes(entries);
        const int entry = int(std::find(types, types + entries, type) - types);
        if (entry == entries) {
            return false;
        }
        const uint32_t row = typeRow(k);
        const char* const* codes = extended() ? (b ? kEncoderBExtRows[row] : kEncoderPExtRows[row])
                                              : (b ? kEncoderBRows[row] : kEncoderPRows[row]);
        if (quantChange) {
            writeBitsOf(bits, codes[entries]);
        }
        writeBitsOf(bits, codes[entry]);
        if (quantChange) {
            writeQuantChange(bits, qp);
        }
    }

    // Intra modes.
    std::array<uint8_t, 16> modes{};
    // For other types the modes stay 0, and those zeros are what later macroblocks get as context.
    if (type == kModelIntra) {
        modes = mb.intraModes;
        VistrelIntraContext context;
        context.edgeFlags = edges;
        if (extended()) {
            context.fieldLayout = mb.fieldLayout;
            bits.bit(mb.fieldLayout ? 1 : 0);
        }
        context.leftColumn = leftModes;
        std::copy(aboveModes.begin() + 4 * (k % cols), aboveModes.begin() + 4 * (k % cols) + 4, context.aboveRow.begin());
        // The writer may reject modes that its contexts don't allow; encode() then retries with
        // all modes 0.
        const bool ok = tw8() ? writeIntraModes_TW8(bits, context, modes) : writeIntraModes(bits, context, modes);
        if (!ok) {
            return false;
        }
    } else if (type == kModelIntra16x16) {
        // One mode covers the whole macroblock, so all sixteen entries take it and the neighbours'
        // contexts see it in every block.
        modes.fill(static_cast<uint8_t>(mb.intraModes[0] & 3));
        bits.bits(modes[0], 2);
    }

    // Vectors, stored as the decoder stores them so that later predictors see them.
    field.types[size_t(k)] = type;
    // Clearing first gives intra, skip and direct macroblocks zero vectors, and removes whatever a
    // failed earlier attempt stored.
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            field.block(bx0 + bx, by0 + by) = {};
        }
    }
    field.backward[size_t(k)] = {};
    // Each vector is predicted, written as a difference and stored before the next one is
    // predicted, so the field handed to the predictor already holds the earlier partitions. The
    // choice of predictor must match the picture kind: TW8 uses the P predictor even in B
    // pictures.
    for (int i = 0; i < vectorCount(type); ++i) {
        VistrelModelVector prediction;
        if (tw8()) {
            if (!modelPredictP(field, k, i, true, prediction)) {
                return false;
            }
        } else if (extended() && (type == kModelBForward || type == kModelBBackward || isExtendedB(type))) {
            const bool backward = type == kModelBBackward || type == kModelExtB16 || type == kModelExtB18;
            const bool halves = type == kModelExtB17 || type == kModelExtB18;
            prediction = modelPredictBGroups(field, k, backward ? 1 : 0, halves ? 4 : 1);
        } else if (extended() && type == kModelBBidir) {
            prediction = modelPredictBGroups(field, k, i, 1);
        } else if (type == kModelBForward || type == kModelBBackward) {
            prediction = modelPredictB(field, k, settings.procedural);
        } else if (type == kModelBBidir) {
            prediction = modelPredictBidir(field, k, i, settings.procedural);
        } else if (!modelPredictP(field, k, i, false, prediction)) {
            return false;
        }
        const VistrelModelVector v = mb.vectors[size_t(i)];
        const int dx = v.x - prediction.x, dy = v.y - prediction.y;
        // Differences beyond 255 are refused: a vector of 200 against a prediction of -60 would
        // need 260.
        if (std::abs(dx) > 255 || std::abs(dy) > 255 || std::abs(v.x) > 32767 || std::abs(v.y) > 32767) {
            return false;
        }
        bits.signedCode(dx).signedCode(dy);
        // The second vector of kModelBBidir covers the same blocks as the first, so it goes only
        // into the backward field; storing it in the blocks would wipe the forward vector.
        if (type == kModelBBidir && i == 1) {
            field.backward[size_t(k)] = v;
            continue;
        }
        int x0, y0, w, h;
        vectorBlocks(type, i, x0, y0, w, h);
        for (int by = y0; by < y0 + h; ++by) {
            for (int bx = x0; bx < x0 + w; ++bx) {
                field.block(bx0 + bx, by0 + by) = v;
            }
        }
        // The backward field has one entry per macroblock, so of the two halves of kModelExtB18
        // only the first is kept there.
        if (type == kModelBBackward || type == kModelExtB16 || (type == kModelExtB18 && i == 0)) {
            field.backward[size_t(k)] = v;
        }
    }

    // Coded-block pattern and levels.
    uint32_t cbp = 0;
    // Bit n is set when block n has a nonzero level: 0 to 15 are luma, 16 to 19 U and 20 to 23 V.
    // Whatever a script intends, the pattern follows its levels.
    for (int n = 0; n < 24; ++n) {
        const auto& block = mb.levels[size_t(n)];
        if (std::any_of(block.begin(), block.end(), [](int32_t l) { return l != 0; })) {
            cbp |= 1u << n;
        }
    }
    // tableQuant() reads runningQuant, so the new value has to be in force before the tables are
    // picked. The old one is kept to undo this if reconstruction fails.
    const uint32_t savedQuant = runningQuant;
    runningQuant = qp;
    const uint32_t tq = tableQuant();
    if (coded) {
        const bool dc = type == kModelIntra16x16 || type == kModelP16x16DC;
        const VistrelCoefWriter coefficients;
        const uint32_t selector = type == kModelIntra16x16 || type == kModelP16x16DC ? 2 : (type == kModelIntra ? 1 : 0);
        coefficients.writeCbp(bits, selector, tq, cbp);
        // The DC block is written whenever the type has one, even with all levels zero, because no
        // pattern bit announces it.
        if (dc) {
            coefficients.writeBlock(bits, 3, false, tq, mb.dcLevels);
        }
        // Chroma distinguishes only intra from inter: for kModelP16x16DC luma uses selector 2
        // while chroma uses 0.
        const uint32_t lumaSelector = dc ? 2 : (isIntra(type) ? 1 : 0);
        for (int n = 0; n < 24; ++n) {
            if (cbp & (1u << n)) {
                coefficients.writeBlock(bits, n < 16 ? lumaSelector : (isIntra(type) ? 1 : 0), n >= 16, tq,
                                        mb.levels[size_t(n)]);
            }
        }
    } else {
        cbp = 0;
    }

    if (!reconstruct(k, mb, cbp, qp)) {
        runningQuant = savedQuant;
        return false;
    }

    // The macroblock is final: bits, record, contexts.
    if (!tw8() && script.picType != 0) {
        pendingSkips = coded ? 0 : pendingSkips + 1;
    }
    const Bytes& out = bits.bytes();
    const uint64_t count = bits.bitCount();
    // Copies exactly the bits written, highest bit of each byte first. It goes bit by bit because
    // the target may stand in the middle of a byte, and by bit count so that no padding of the
    // scratch writer gets in.
    for (uint64_t i = 0; i < count; ++i) {
        writer.bit((out[size_t(i / 8)] >> (7 - i % 8)) & 1);
    }
    VistrelDeblockRecord& rec = records[size_t(k)];
    rec.qp = uint8_t(qp);
    rec.type = type;
    // The filter's pattern is wider than the coded one: intra macroblocks count as coded in all 24
    // blocks, and kModelP16x16DC in all 16 luma blocks, since its DC levels can reach each of
    // them.
    rec.cbp = isIntra(type) ? 0xFFFFFF : (type == kModelP16x16DC ? cbp | 0xFFFF : cbp);
    rec.deblockBits = 0;
    // Has to follow the assignments above: it reads the record's type and ORs its marks into cbp
    // and deblockBits.
    motionMarks(k);
    for (int r = 0; r < 4; ++r) {
        leftModes[size_t(r)] = modes[size_t(4 * r + 3)];
    }
    std::copy(modes.begin() + 12, modes.end(), aboveModes.begin() + 4 * (k % cols));
    return true;
}

// Gives macroblock k the look of a skip with zero motion and, where there is a reference, that
// reference's pixels. It runs after the slice has been coded, replacing what encodeMacroblock()
// stored.
void EncoderPictureState::markMissing(int k)
{
    const int cols = field.mbCols;
    field.types[size_t(k)] = kModelSkip;
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            field.block(4 * (k % cols) + bx, 4 * (k / cols) + by) = {};
        }
    }
    records[size_t(k)].qp = 0;
    records[size_t(k)].type = kModelSkip;
    if (older) {
        copyMacroblock(*older, current, 16 * (k % cols), 16 * (k / cols));
    }
}

// The model macroblock of a candidate with its vectors and no residual.
VistrelModelMacroblock searchCandidate(const EncoderPictureState& state, int k, const VistrelEncoderMacroblock& mb)
{
    // All four quarters take vectors[0], so this suits only types with a single vector, the only
    // ones the search offers.
    const int cols = state.field.mbCols;
    VistrelModelMacroblock m;
    m.mbType = mb.type;
    m.edgeFlags = state.field.edges[size_t(k)];
    m.x = 16 * (k % cols), m.y = 16 * (k / cols);
    std::copy(mb.intraModes.begin(), mb.intraModes.end(), m.intraModes);
    for (int q = 0; q < 4; ++q) {
        m.quarter[q] = mb.vectors[0];
    }
    if (state.colocated && state.script.picType == 2) {
        m.colocatedType = state.colocated->types[size_t(k)];
        for (int q = 0; q < 4; ++q) {
            m.colocated[q] = state.colocated->blocks[size_t((4 * (k / cols) + 2 * (q / 2)) * state.colocated->stride() +
                                                            4 * (k % cols) + 2 * (q % 2))];
        }
    }
    std::fill(std::begin(m.blockEmpty), std::end(m.blockEmpty), true);
    return m;
}

// Levels of a candidate from the source minus its prediction.
void searchLevels(const VistrelModelPicture& source, const VistrelModelPicture& predicted, int x, int y,
                  uint32_t quant, VistrelEncoderMacroblock& mb)
{
    // For kModelIntra16x16 the luma DC is coded apart: each luma block gives its residual sum to
    // dc and has its own level 0 cleared, so that DC isn't coded twice.
    const bool dcBlock = mb.type == kModelIntra16x16;
    int32_t dc[16] = {};
    for (int n = 0; n < 24; ++n) {
        const VistrelModelPlane& s = n < 16 ? source.y : (n < 20 ? source.u : source.v);
        const VistrelModelPlane& p = n < 16 ? predicted.y : (n < 20 ? predicted.u : predicted.v);
        // Chroma blocks sit in a 2x2 layout at half position: n = 21 is V block 1, at x / 2 + 4, y
        // / 2.
        const int bx = n < 16 ? x + 4 * (n % 4) : x / 2 + 4 * ((n % 4) % 2);
        const int by = n < 16 ? y + 4 * (n / 4) : y / 2 + 4 * ((n % 4) / 2);
        int32_t residual[16];
        int32_t sum = 0;
        for (int i = 0; i < 16; ++i) {
            residual[i] = s.at(bx + i % 4, by + i / 4) - p.at(bx + i % 4, by + i / 4);
            sum += residual[i];
        }
        mb.levels[size_t(n)] = modelChooseLevels(residual, n < 16 ? VistrelLevelKind::Luma : VistrelLevelKind::Chroma, quant);
        if (dcBlock && n < 16) {
            // The factor reduces to 64/169, so a block sum of 169 gives 64, and a sum of 64 gives
            // 24.2, rounded to 24.
            dc[n] = int32_t(std::lround(169.0 * sum * 1024.0 / (676.0 * 676.0)));
            mb.levels[size_t(n)][0] = 0;
        }
    }
    if (dcBlock) {
        mb.dcLevels = modelChooseLevels(dc, VistrelLevelKind::IntraDC, quant);
    }
}

// Sum of absolute differences over all three planes, plus 6 for each nonzero level and half the
// first vector's length. Differences of 100, three levels and a vector of (8, -4) cost 100 + 18 +
// 6 = 124.
int searchCost(const VistrelModelPicture& source, const VistrelModelPicture& picture, int x, int y,
               const VistrelEncoderMacroblock& mb)
{
    int cost = 0;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            cost += std::abs(source.y.at(x + c, y + r) - picture.y.at(x + c, y + r));
        }
    }
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            cost += std::abs(source.u.at(x / 2 + c, y / 2 + r) - picture.u.at(x / 2 + c, y / 2 + r));
            cost += std::abs(source.v.at(x / 2 + c, y / 2 + r) - picture.v.at(x / 2 + c, y / 2 + r));
        }
    }
    for (const auto& block : mb.levels) {
        cost += 6 * int(std::count_if(block.begin(), block.end(), [](int32_t l) { return l != 0; }));
    }
    cost += 6 * int(std::count_if(mb.dcLevels.begin(), mb.dcLevels.end(), [](int32_t l) { return l != 0; }));
    return cost + (std::abs(mb.vectors[0].x) + std::abs(mb.vectors[0].y)) / 2;
}

VistrelEncoderMacroblock EncoderPictureState::chooseMacroblock(int k) const
{
    const int cols = field.mbCols;
    const int x = 16 * (k % cols), y = 16 * (k / cols);
    std::vector<VistrelEncoderMacroblock> candidates;
    for (uint8_t mode = 0; mode < 4; ++mode) {
        VistrelEncoderMacroblock mb;
        mb.type = kModelIntra16x16;
        mb.intraModes[0] = mode;
        candidates.push_back(mb);
    }
    auto addVectors = [&](uint8_t type, int reach) {
        // Vectors go in steps of 4 in both directions: reach 8 gives -8, -4, 0, 4, 8, so 25
        // candidates.
        for (int vy = -reach; vy <= reach; vy += 4) {
            for (int vx = -reach; vx <= reach; vx += 4) {
                VistrelEncoderMacroblock mb;
                mb.type = type;
                mb.vectors[0] = {vx, vy};
                candidates.push_back(mb);
            }
        }
    };
    if (script.picType == 1) {
        VistrelEncoderMacroblock skip;
        skip.type = kModelSkip;
        candidates.push_back(skip);
        addVectors(kModelP16x16, 8);
    } else if (script.picType == 2) {
        for (uint8_t type : {kModelSkip, kModelBDirect}) {
            VistrelEncoderMacroblock mb;
            mb.type = type;
            candidates.push_back(mb);
        }
        addVectors(kModelBForward, 4);
        addVectors(kModelBBackward, 4);
    }
    const uint32_t quant = runningQuant;
    // Preset so that something is returned even if the model refuses every candidate.
    VistrelEncoderMacroblock best = candidates.front();
    int bestCost = -1;
    // Candidates write only their macroblock: one copy of the picture, that macroblock restored.
    // The copy is made again at each slice's start (a lost slice changes the picture elsewhere).
    const bool sliceStart = std::find(script.sliceStarts.begin(), script.sliceStarts.end(), uint32_t(k)) !=
                            script.sliceStarts.end();
    if (!searchCopy || sliceStart)
        searchCopy = current;
    else if (searchedX >= 0)
        copyMacroblock(current, *searchCopy, searchedX, searchedY);
    searchedX = x;
    searchedY = y;
    VistrelModelPicture& predicted = *searchCopy;
    for (VistrelEncoderMacroblock& mb : candidates) {
        // Removes the previous candidate's pixels, so each one starts from the same state.
        copyMacroblock(current, predicted, x, y);
        VistrelModelMacroblock m = searchCandidate(*this, k, mb);
        const bool copy = script.picType == 1 && mb.type == kModelSkip;
        if (copy) {
            copyMacroblock(*older, predicted, x, y);
        } else if (modelReconstructMacroblock(predicted, older, newer, m, model) != 0) {
            continue;
        }
        if (mb.type != kModelSkip) {
            // The first reconstruction had no residual, so predicted holds the bare prediction
            // here. The levels come from source minus that; the macroblock is then restored and
            // rebuilt with them, so the cost measures the real result.
            searchLevels(*script.source, predicted, x, y, quant, mb);
            VistrelResidualInput input;
            input.tw8 = tw8();
            input.iPicture = script.picType == 0;
            input.mbType = mb.type;
            input.quant = quant;
            input.levels = mb.levels;
            input.dcLevels = mb.dcLevels;
            for (int n = 0; n < 24; ++n) {
                const auto& block = mb.levels[size_t(n)];
                if (std::any_of(block.begin(), block.end(), [](int32_t l) { return l != 0; })) {
                    input.cbp |= 1u << n;
                }
            }
            const VistrelResidualOutput residual = modelResidual(input);
            for (int b = 0; b < 24; ++b) {
                m.blockEmpty[b] = residual.blockEmpty[b];
                std::copy(residual.residual[b], residual.residual[b] + 16, m.residual[b]);
            }
            copyMacroblock(current, predicted, x, y);
            if (modelReconstructMacroblock(predicted, older, newer, m, model) != 0) {
                continue;
            }
        }
        const int cost = searchCost(*script.source, predicted, x, y, mb);
        // Only a strictly lower cost wins, so on a tie the earlier candidate stays: intra modes
        // first, then skip, then vectors.
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = mb;
        }
    }
    return best;
}

// The last resort when a macroblock can't be coded as asked. kModelIntra16x16 is in the type lists
// of I, P and B pictures, and with no vectors, levels or block modes set there is little left to
// be refused.
VistrelEncoderMacroblock fallbackMacroblock()
{
    VistrelEncoderMacroblock mb;
    mb.type = kModelIntra16x16;
    return mb;
}

}  // namespace

// Shifts the picture right by 2t and down by t; chroma moves by t and t / 2 in whole samples, so
// at t = 3 luma drops 3 rows and chroma 1. It relies on at() accepting coordinates outside the
// plane.
VistrelModelPicture movingSourcePicture(const VistrelModelPicture& base, int t)
{
    VistrelModelPicture moved(base.y.width, base.y.height);
    for (int y = 0; y < base.y.height; ++y) {
        for (int x = 0; x < base.y.width; ++x) {
            moved.y(x, y) = uint8_t(base.y.at(x - 2 * t, y - t));
        }
    }
    for (int y = 0; y < base.u.height; ++y) {
        for (int x = 0; x < base.u.width; ++x) {
            moved.u(x, y) = uint8_t(base.u.at(x - t, y - t / 2));
            moved.v(x, y) = uint8_t(base.v.at(x - t, y - t / 2));
        }
    }
    return moved;
}

// encode() overwrites the width and height kept here when a picture brings a new size, so they are
// those of the latest size change, not necessarily the ones passed in.
VistrelEncoder::VistrelEncoder(const VistrelEncoderSettings& settings) : m_settings(settings) {}

VistrelEncodedPicture VistrelEncoder::encode(const VistrelEncoderPicture& picture)
{
    if (picture.width > 0 && (picture.width != m_settings.width || picture.height != m_settings.height)) {
        if (picture.picType == 2 || picture.width % 16 || picture.height % 16) {
            throw std::invalid_argument("a new size needs an I or P picture of whole macroblocks");
        }
        m_settings.width = picture.width;
        m_settings.height = picture.height;
        m_older.reset();
        if (picture.picType == 0) {
            m_newer.reset();
        } else if (m_newer) {
            // Only the pixels are resampled; the vector field keeps its old size. That is enough,
            // because once the P picture is coded this reference becomes the older one, of which
            // only the picture and the temporal reference are read.
            m_newer->picture = modelResamplePicture(m_newer->picture, picture.width, picture.height);
        }
    }
    const int cols = mbCols(), rows = mbRows(), count = cols * rows;
    // The slices must start at macroblock 0, be in ascending order and begin inside the picture.
    // The macroblock count matters only without a source, since with one the search supplies the
    // macroblocks.
    if ((!picture.source && int(picture.macroblocks.size()) != count) || picture.sliceStarts.empty() ||
        picture.sliceStarts[0] != 0 || !std::is_sorted(picture.sliceStarts.begin(), picture.sliceStarts.end()) ||
        int(picture.sliceStarts.back()) >= count) {
        throw std::invalid_argument("script does not cover the picture");
    }
    // Losing a slice requires the segmented form in any case, plus either deblockOff or concealed.
    if (!picture.lostSlices.empty() && ((!picture.deblockOff && !picture.concealed) || !m_settings.segmented)) {
        throw std::invalid_argument("lost slices need the segmented form and deblockOff");
    }
    if (picture.extendedTypes && (!m_settings.procedural || m_settings.tw8 || !m_settings.segmented)) {
        throw std::invalid_argument("the extended types need procedural TW9/10 in the segmented form");
    }
    EncoderPictureState state(m_settings, picture);
    state.model.tw8 = m_settings.tw8;
    state.model.procedural = m_settings.procedural;
    state.model.cpuSetting = m_settings.cpuSetting;
    state.model.fieldDirect = picture.extendedTypes && picture.picType == 2;
    if (picture.picType == 1) {
        if (!m_newer) {
            throw std::invalid_argument("a P picture needs a reference");
        }
        state.older = &m_newer->picture;
    } else if (picture.picType == 2) {
        if (!m_older || !m_newer) {
            throw std::invalid_argument("a B picture needs two references");
        }
        state.older = &m_older->picture;
        state.newer = &m_newer->picture;
        state.colocated = &m_newer->field;
        modelDirectScales(int(picture.temporalRef), int(m_older->temporalRef), int(m_newer->temporalRef), 8192,
                          state.model.sF, state.model.sB);
    } else if (m_newer) {
        state.older = &m_newer->picture;
    }

    // Edge flags: the picture's edges and every slice's start.
    for (int k = 0; k < count; ++k) {
        const int c = k % cols, r = k / cols;
        // Bit values: 1 no left neighbour, 2 last column, 4 no row above, 8 last row. At 11
        // columns, macroblock 10 of the top row gets 2 | 4.
        state.field.edges[size_t(k)] = uint8_t((c == 0 ? 1 : 0) | (c + 1 == cols ? 2 : 0) | (r == 0 ? 4 : 0) |
                                               (r + 1 == rows ? 8 : 0));
    }
    for (uint32_t first : picture.sliceStarts) {
        const int f = int(first), r = f / cols;
        // Cuts prediction across the slice's start. With 11 columns and a start at 5, macroblock 5
        // loses left and above, 6 to 10 and then 11 to 15 lose above; 16 is the first with a
        // macroblock of this slice over it.
        state.field.edges[size_t(f)] |= 1 | 4;
        for (int k = f + 1; k < cols * (r + 1); ++k) {
            state.field.edges[size_t(k)] |= 4;
        }
        for (int k = cols * (r + 1); r + 1 < rows && k < f + cols; ++k) {
            state.field.edges[size_t(k)] |= 4;
        }
    }

    VistrelEncodedPicture result;
    result.picType = picture.picType;
    result.temporalRef = picture.temporalRef;
    std::vector<VistrelSegment> segments;
    VistrelBitWriter stream;
    const uint32_t numberBits = vistrelMbNumberBits(uint32_t(m_settings.width), uint32_t(m_settings.height));
    for (size_t s = 0; s < picture.sliceStarts.size(); ++s) {
        const int first = int(picture.sliceStarts[s]);
        const int last = s + 1 < picture.sliceStarts.size() ? int(picture.sliceStarts[s + 1]) : count;
        VistrelBitWriter sliceWriter;
        // In the segmented form every slice gets its own writer and ends as its own byte-aligned
        // segment; otherwise all slices run on in one stream.
        VistrelBitWriter& writer = m_settings.segmented ? sliceWriter : stream;
        if (m_settings.segmented) {
            VistrelSegmentedSlice header;
            header.tw8 = m_settings.tw8;
            // The segmented header numbers the kinds 0, 2 and 3 for I, P and B.
            header.ptype = picture.picType == 0 ? 0 : picture.picType + 1;
            header.quant = picture.quant;
            header.deblockOff = picture.deblockOff;
            header.temporalRef = picture.temporalRef;
            header.firstMB = uint32_t(first);
            header.mbNumberBits = numberBits;
            header.width = uint32_t(m_settings.width);
            header.height = uint32_t(m_settings.height);
            header.vlcSetOffset = picture.vlcSetOffset;
            if (picture.extendedTypes) {
                header.extension = true;
                header.extFlagA = 1;
                header.extFlagB = 1;
            }
            if (m_settings.tw8 && !m_settings.tw8Sizes.empty()) {
                const auto& sizes = m_settings.tw8Sizes;
                // The header carries an index into the size table instead of the size, so a size
                // outside the table can't be expressed.
                const auto found = std::find(sizes.begin(), sizes.end(),
                                             std::pair<uint32_t, uint32_t>(header.width, header.height));
                if (found == sizes.end()) {
                    throw std::invalid_argument("picture size not in the size table");
                }
                header.rprBits = vistrelResamplingIndexBits(uint32_t(sizes.size()));
                header.rprIndex = uint32_t(found - sizes.begin());
            }
            writeSegmentedSliceHeader(writer, header);
        } else if (s == 0) {
            VistrelStartCodePicture header;
            header.tw8 = m_settings.tw8;
            header.picType = picture.picType;
            header.quant = picture.quant;
            header.temporalRef = picture.temporalRef & 255;
            header.explicitSize = m_settings.width != 176 || m_settings.height != 144;
            header.width = uint32_t(m_settings.width);
            header.height = uint32_t(m_settings.height);
            header.vlcSetOffset = picture.vlcSetOffset;
            writeStartCodePictureHeader(writer, header);
        } else {
            VistrelStartCodeSlice header;
            header.tw8 = m_settings.tw8;
            // Zeros needed to reach the next byte boundary: 13 bits written gives 3, 16 gives 0.
            header.paddingZeros = uint32_t((8 - (writer.bitCount() & 7)) & 7);
            header.firstMB = uint32_t(first);
            header.mbNumberBits = numberBits;
            header.quant = picture.quant;
            header.vlcSetOffset = picture.vlcSetOffset;
            writeStartCodeSliceHeader(writer, header);
        }
        // Quantiser and skip run start afresh with each slice, so no slice depends on the one
        // before for them.
        state.runningQuant = state.sliceQuant = picture.quant;
        state.pendingSkips = 0;
        for (int k = first; k < last; ++k) {
            const VistrelEncoderMacroblock chosen =
                picture.source ? state.chooseMacroblock(k) : picture.macroblocks[size_t(k)];
            VistrelEncoderMacroblock plainModes = chosen;
            plainModes.intraModes.fill(0);
            // Three attempts, each giving up more: as chosen, then with all intra modes 0, then
            // the plain intra fallback, which also drops vectors and levels. The next runs only if
            // the one before returned false.
            if (!state.encodeMacroblock(writer, k, chosen) &&
                !state.encodeMacroblock(writer, k, plainModes) &&
                !state.encodeMacroblock(writer, k, fallbackMacroblock())) {
                throw std::logic_error("macroblock " + std::to_string(k) + " cannot be coded");
            }
        }
        // Skips at the slice's end have no coded macroblock after them to carry the run, so it's
        // written on its own.
        if (state.pendingSkips > 0) {
            writer.codeValue(state.pendingSkips + 1);
        }
        // lostSlices holds slice indexes. A lost slice is still coded in full and its segment
        // flagged, while the expected picture gets the replacement before the next slice is coded.
        const bool lost = std::find(picture.lostSlices.begin(), picture.lostSlices.end(), s) != picture.lostSlices.end();
        if (lost) {
            for (int k = first; k < last; ++k) {
                state.markMissing(k);
                result.lostMacroblocks.push_back(uint32_t(k));
            }
        }
        if (m_settings.segmented) {
            writer.alignWithZeros();
            segments.push_back(VistrelSegment{writer.bytes(), !lost, false});
        }
    }
    if (m_settings.segmented) {
        result.frame = assembleFrame(segments);
    } else {
        stream.alignWithZeros();
        result.frame.data = stream.bytes();
    }

    // In-loop deblocking, as the build decides it.
    const bool lowCpuB = !m_settings.tw8 && picture.picType == 2 && m_settings.cpuSetting < 46;
    const bool deblock = !picture.deblockOff || (m_settings.procedural && picture.picType == 0);
    if (deblock && !lowCpuB) {
        VistrelDeblockPicture info;
        info.picType = picture.picType;
        info.mbCols = cols;
        info.mbRows = rows;
        // Taken only after the last macroblock, because in TW8 a later macroblock still adds marks
        // to the records to its left and above.
        info.records = state.records;
        info.procedural = m_settings.procedural;
        info.bQp = m_settings.procedural && picture.picType != 2 ? picture.quant : state.records[0].qp;
        if (picture.picType == 2) {
            info.bQp = std::min<uint32_t>(info.bQp, m_newer->records[0].qp);
        }
        if (m_settings.tw8) {
            modelDeblockTW8(state.current, info, picture.picType == 0);
        } else {
            modelDeblockTW9(state.current, info);
        }
    }
    result.expected = state.current;
    if (picture.picType != 2) {
        // B pictures never become references. The shift must come last, because state.older,
        // state.newer and state.colocated point into the stored references, which are replaced
        // here. What is kept is the deblocked picture, with the field and records a following B
        // picture reads as co-located data.
        m_older = std::move(m_newer);
        m_newer = Reference{state.current, state.field, state.records, picture.temporalRef};
    }
    return result;
}

}  // namespace vistrel_writer
