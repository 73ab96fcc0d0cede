// A Kaldor stream of a stereo sine tone at 44.1 kHz in Tarvel frames, one frame a packet ("genr", one
// block of one frame a super block), as the movies of the playback tests and benchmarks carry it.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/kaldor_writer.h"

// Adds the stream's header to the writer as stream `number` and answers its packets, in time order,
// for `durationMs` of the tone at `toneHz` and 0.3 of full scale.
std::vector<KaldorPacket> addKaldorToneStream(KaldorFileWriter& writer, uint16_t number, uint32_t durationMs,
                                              double toneHz);
