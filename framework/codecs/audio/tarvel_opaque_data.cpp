/*
 * Reads one big-endian record, whose version word alone decides its length, and returns the
 * position behind it so that callers can walk consecutive records.
 */
#include "framework/codecs/audio/tarvel_opaque_data.h"

#include "framework/runtime/big_endian.h"

uint32_t TarvelOpaqueData::RecordSize(uint32_t ulVersion)
{
    if (ulVersion == kVersionMultichannel)
        return 20;
    return ulVersion == kVersionJoint ? 16 : 8;
}

const uint8_t* TarvelOpaqueData::unpack(const uint8_t* p, const uint8_t* end)
{
    if (!p || !end || end - p < 4)
        return nullptr;
    const uint32_t v = QZReadBE32(p);
    const uint32_t size = RecordSize(v);
    // Checked before anything is stored, so a truncated record leaves the object unchanged; the
    // reset that follows zeroes fields a shorter record lacks.
    if (static_cast<uint32_t>(end - p) < size)
        return nullptr;
    *this = TarvelOpaqueData();
    version = v;
    samples = QZReadBE16(p + 4);
    regions = QZReadBE16(p + 6);
    if (size >= 16) {
        delay = QZReadBE32(p + 8);
        cplStart = QZReadBE16(p + 12);
        cplBits = QZReadBE16(p + 14);
    }
    if (size >= 20)
        channelMask = QZReadBE32(p + 16);
    return p + size;
}
