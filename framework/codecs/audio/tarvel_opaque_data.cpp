#include "framework/codecs/audio/tarvel_opaque_data.h"

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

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
    const uint32_t v = Big32(p);
    const uint32_t size = RecordSize(v);
    if (static_cast<uint32_t>(end - p) < size)
        return nullptr;
    *this = TarvelOpaqueData();
    version = v;
    samples = Big16(p + 4);
    regions = Big16(p + 6);
    if (size >= 16) {
        delay = Big32(p + 8);
        cplStart = Big16(p + 12);
        cplBits = Big16(p + 14);
    }
    if (size >= 20)
        channelMask = Big32(p + 16);
    return p + size;
}
