// The project's Vistrel encoder for tests: whole I, P and B pictures of both syntaxes in the
// segmented or the start-code form, from a script of macroblocks (type, intra modes, vectors,
// levels, quantiser changes) or from random scripts. It codes skip runs, type codes in their
// neighbour context, quantiser changes, vector differences from its own predictors and any slice
// layout, and reconstructs every picture with the reconstruction model, the residual model and
// the deblocking model, so that a decoder must give its pictures bit for bit.
//
//   VistrelEncoderMacroblock / VistrelEncoderPicture   the script of one picture
//   VistrelEncoder::encode                             pictures in decode order
//   VistrelEncodedPicture                              stream, segment table, expected picture
//   randomPictureScript                                a random script for a picture type
//   movingSourcePicture                                a moving source for the search mode
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/vistrel/vistrel_deblock_model.h"
#include "tests/support/vistrel/vistrel_recon_model.h"
#include "tests/support/vistrel/vistrel_residual_model.h"
#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace vistrel_writer {

struct VistrelEncoderMacroblock {
    uint8_t type = kModelIntra16x16;
    // 4x4 modes in raster order, or the 16x16 mode in entry 0.
    std::array<uint8_t, 16> intraModes{};
    // The macroblock's vectors in coding order (P8x8: quarters; 16x8: top, bottom; 8x16: left,
    // right; bidirectional: forward, backward), in the syntax's units.
    std::array<VistrelModelVector, 4> vectors{};
    std::array<VistrelLevelBlock, 24> levels{};
    VistrelLevelBlock dcLevels{};
    // A quantiser change to this value before the macroblock (coded macroblocks only).
    std::optional<uint32_t> newQuant;
    // MB_INTRA of a picture with the extended types: modes laid out as two fields.
    bool fieldLayout = false;
};

struct VistrelEncoderPicture {
    uint32_t picType = 0;  // 0 I, 1 P, 2 B
    uint32_t temporalRef = 0;
    uint32_t quant = 16;
    uint32_t vlcSetOffset = 0;
    bool deblockOff = false;
    // The procedural build's slice-header extension with its first flag (TW9/10, segmented):
    // the extended types 12..18, the field intra layout bit and field prediction of direct
    // macroblocks.
    bool extendedTypes = false;
    // One per macroblock, raster order; or, with source set, none: each macroblock is then chosen
    // for the source picture by a small search (types, intra 16x16 modes, vectors around zero)
    // with levels from the forward transform and quantisation.
    std::vector<VistrelEncoderMacroblock> macroblocks;
    const VistrelModelPicture* source = nullptr;
    // First macroblock of each slice, increasing, starting at 0.
    std::vector<uint32_t> sliceStarts{0};
    // Slices whose segment arrives damaged (segmented form): their macroblocks are copied from
    // the older reference.
    std::vector<uint32_t> lostSlices;
    // The decoder conceals the losses: deblocking may stay on, and the expected picture holds
    // only outside the lost macroblocks (and only until deblocking reaches them).
    bool concealed = false;
    // A new picture size (multiples of 16) for an I or P picture; 0 keeps the size. A P picture
    // predicts from its reference resampled to the new size; no B picture may follow before
    // the next reference.
    int width = 0;
    int height = 0;
};

struct VistrelEncoderSettings {
    bool tw8 = false;
    bool segmented = true;
    // The procedural build's rules: its reconstruction roundings, I pictures deblocked whatever
    // their header says, I and P pictures deblocked at the picture's quantiser.
    bool procedural = false;
    // Multiples of 16.
    int width = 64;
    int height = 48;
    uint32_t cpuSetting = 50;
    // TW8 segmented: the picture sizes the decoder learns by message 36; every slice then codes
    // the index of its picture's size.
    std::vector<std::pair<uint32_t, uint32_t>> tw8Sizes;
};

struct VistrelEncodedPicture {
    // Segmented: one frame with its table; start-code: data only.
    VistrelSegmentedFrame frame;
    VistrelModelPicture expected;
    uint32_t picType = 0;
    uint32_t temporalRef = 0;
    // Raster indexes of the macroblocks of the lost slices.
    std::vector<uint32_t> lostMacroblocks;
};

class VistrelEncoder {
public:
    explicit VistrelEncoder(const VistrelEncoderSettings& settings);

    // Pictures in decode order; a P picture refers to the newest I/P picture, a B picture to the
    // two newest. Fails (an assertion in the test) only for a script the decoder must refuse.
    VistrelEncodedPicture encode(const VistrelEncoderPicture& picture);

    const VistrelEncoderSettings& settings() const { return m_settings; }
    int mbCols() const { return m_settings.width / 16; }
    int mbRows() const { return m_settings.height / 16; }

private:
    struct Reference {
        VistrelModelPicture picture;
        VistrelModelVectorField field{1, 1};
        std::vector<VistrelDeblockRecord> records;
        uint32_t temporalRef = 0;
    };

    VistrelEncoderSettings m_settings;
    std::optional<Reference> m_older, m_newer;
};

// Picture t of a sequence moving over base: shifted by (2t, t) samples, edges repeated.
VistrelModelPicture movingSourcePicture(const VistrelModelPicture& base, int t);

// A random script: types of the picture's syntax, intra modes the context can code, vectors near
// zero, sparse levels and a few quantiser changes. The encoder replaces macroblocks the decoder
// would refuse (vectors too far out, modes without a neighbour) by intra 16x16 DC ones.
// With extendedTypes the types 12..18 join in and intra 4x4 macroblocks take either layout.
VistrelEncoderPicture randomPictureScript(const VistrelEncoderSettings& settings, uint32_t picType,
                                          uint32_t temporalRef, std::mt19937& random, bool extendedTypes = false);

}  // namespace vistrel_writer
