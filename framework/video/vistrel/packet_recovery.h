// Lost-segment recovery of a Vistrel frame: a parity segment is the byte-wise XOR of a group of
// data segments plus a trailer giving the group's boundaries. A data segment is rebuilt when it
// is the only one lost in its group; parity and lost segments are stripped from the end of the
// frame so that the decoder never sees them.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_records.h"

// The frame the routine works on: its bytes and length, and the segment table (last index a).
struct TWRecoveryFrame {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t lastSegment = 0;
    QZCODEC_SEGMENT* segments = nullptr;
};

// marker: the parity bit of a segment's first byte (0x20 for TW30, 0x80 for TW40). A frame that
// is not a reference frame and has losses and parity is discarded whole. Every offset and
// length read from the stream is kept within the frame.
void QZStream_RecoverPackets(TWRecoveryFrame& frame, uint8_t marker, bool referenceFrame);
