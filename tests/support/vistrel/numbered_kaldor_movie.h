// A Kaldor file of Vistrel video for tests that decode whole pictures: ten flat 64x48 pictures of
// luma 40 + 16 n, 100 ms apart, an I picture every five (in the index), each frame's segments in
// packets of their own. Written once per test executable under the test's temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/kaldor_writer.h"
#include "tests/support/vistrel/vistrel_encoder.h"

inline constexpr int kNumberedKaldorWidth = 64;
inline constexpr int kNumberedKaldorHeight = 48;
inline constexpr int kNumberedKaldorPictures = 10;
inline constexpr uint32_t kNumberedKaldorFrameMs = 100;

// The file's path; empty when it could not be written.
const std::string& numberedKaldorMoviePath();
// The encoder's reconstruction of each picture, as the decoder gives it.
const std::vector<vistrel_writer::VistrelModelPicture>& numberedKaldorMoviePictures();

// The pictures' size (multiples of 16), how often an I picture comes, and what fills them: the
// picture's luma, but for its first rows of macroblocks, which hold fresh noise in each picture when
// asked (pictures of many bytes).
struct NumberedVistrelLook {
    int width = kNumberedKaldorWidth;
    int height = kNumberedKaldorHeight;
    int keyInterval = 5;
    int noisyRows = 0;
};

// Adds stream 0 of Vistrel (TW40) pictures to the writer: `pictures` of them, `frameMs` apart, picture n
// of the luma given, an I picture every keyInterval (in the index), each frame's segments in packets of
// their own. A picture whose segment would not fit in a packet is coded in more slices, so that every
// packet stays within the largest payload a Kaldor packet carries. Padding bytes after each picture's
// last segment (which the decoder passes over) raise the stream's rate. Answers the encoder's
// reconstruction of each picture.
std::vector<vistrel_writer::VistrelModelPicture> addNumberedVistrelStream(KaldorFileWriter& writer, int pictures,
                                                                         uint32_t frameMs,
                                                                         const std::function<uint8_t(int)>& luma,
                                                                         size_t padding = 0,
                                                                         const NumberedVistrelLook& look = {});
