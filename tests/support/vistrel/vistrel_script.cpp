// Random macroblock scripts for the encoder.
#include "tests/support/vistrel/vistrel_encoder.h"

namespace vistrel_writer {

namespace {

// The macroblock types to draw from, with equal chance per entry, so a repeated entry raises its
// share: kModelP16x16 has 2 of 6 in the TW8 list for picType 1. Picture type 0 is decided before
// extended is looked at, and extended before tw8, so the extended lists are the same for both
// syntaxes. Values of picType above 1 share the last lists.
std::vector<uint8_t> scriptTypesFor(bool tw8, uint32_t picType, bool extended)
{
    if (picType == 0) {
        return {kModelIntra, kModelIntra16x16};
    }
    if (extended && picType == 1) {
        return {kModelSkip,    kModelP16x16,     kModelP8x8,   kModelP16x8,    kModelP8x16,
                kModelP16x16DC, kModelIntra,     kModelIntra16x16, kModelExtP16x16, kModelExtP16x8,
                kModelExtP8x8};
    }
    if (extended) {
        return {kModelSkip,   kModelBDirect, kModelBForward, kModelBBackward, kModelBBidir, kModelIntra,
                kModelIntra16x16, kModelExtB15, kModelExtB16,   kModelExtB17,    kModelExtB18};
    }
    if (picType == 1) {
        if (tw8) {
            return {kModelSkip, kModelP16x16, kModelP8x8, kModelIntra, kModelIntra16x16, kModelP16x16};
        }
        return {kModelSkip,  kModelP16x16, kModelP8x8, kModelP16x8, kModelP8x16, kModelP16x16DC, kModelIntra,
                kModelIntra16x16, kModelP16x16};
    }
    if (tw8) {
        return {kModelSkip, kModelBDirect, kModelBForward, kModelBBackward, kModelIntra, kModelIntra16x16};
    }
    return {kModelSkip, kModelBDirect, kModelBForward, kModelBBackward, kModelBBidir, kModelIntra, kModelIntra16x16};
}

// count is an upper bound on the non-zero levels: positions may repeat, with the later draw
// winning, and a drawn level may be 0. Positions not drawn keep their value.
void randomLevels(VistrelLevelBlock& block, std::mt19937& random, int count, int magnitude)
{
    std::uniform_int_distribution<int> position(0, 15), level(-magnitude, magnitude);
    for (int i = 0; i < count; ++i) {
        block[size_t(position(random))] = level(random);
    }
}

}  // namespace

// The script depends on the arguments and the generator's state, which it advances. Adding,
// removing or reordering a draw changes everything drawn after it for the same seed.
VistrelEncoderPicture randomPictureScript(const VistrelEncoderSettings& settings, uint32_t picType,
                                          uint32_t temporalRef, std::mt19937& random, bool extendedTypes)
{
    VistrelEncoderPicture picture;
    picture.picType = picType;
    picture.temporalRef = temporalRef;
    picture.extendedTypes = extendedTypes;
    // Counts whole macroblocks only, so a width of 100 gives 6 columns.
    const int count = (settings.width / 16) * (settings.height / 16);
    const std::vector<uint8_t> types = scriptTypesFor(settings.tw8, picType, extendedTypes);
    std::uniform_int_distribution<size_t> typeChoice(0, types.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99), mode(0, 8), mode16(0, 3), nearVector(-12, 12),
        farVector(-60, 60), quant(8, 30);
    for (int k = 0; k < count; ++k) {
        VistrelEncoderMacroblock mb;
        mb.type = types[typeChoice(random)];
        for (uint8_t& m : mb.intraModes) {
            // Mode 0 comes up in about 56 percent of cases: the direct half plus one ninth of the
            // rest.
            m = static_cast<uint8_t>(percent(random) < 50 ? 0 : mode(random));
        }
        if (mb.type == kModelIntra16x16) {
            // Overwrites the first mode drawn above, since this type draws from 0 to 3 instead of
            // 0 to 8.
            mb.intraModes[0] = static_cast<uint8_t>(mode16(random));
        }
        // The percentage is drawn only when the first two conditions hold, so the number of draws
        // per macroblock varies with its type.
        mb.fieldLayout = extendedTypes && mb.type == kModelIntra && percent(random) < 50;
        for (VistrelModelVector& v : mb.vectors) {
            const bool far = percent(random) < 15;
            // Braces evaluate left to right, which fixes the order of the two draws. One far
            // decision covers both components.
            v = {far ? farVector(random) : nearVector(random), far ? farVector(random) : nearVector(random)};
        }
        // Levels are drawn whatever the type: about 30 percent of the blocks get one to three
        // draws of up to 12 in magnitude.
        for (size_t n = 0; n < 24; ++n) {
            if (percent(random) < 30) {
                randomLevels(mb.levels[n], random, 1 + percent(random) % 3, 12);
            }
        }
        if (percent(random) < 60) {
            randomLevels(mb.dcLevels, random, 1 + percent(random) % 4, 20);
        }
        if (percent(random) < 10) {
            mb.newQuant = uint32_t(quant(random));
        }
        picture.macroblocks.push_back(mb);
    }
    return picture;
}

}  // namespace vistrel_writer
