#include "framework/codecs/audio/tarvel_codec_properties.h"

#include <bit>
#include <cstring>

namespace {

using FlavorRow = CTarvelCodecProperties::Flavor;
constexpr int kFlavorCount = kTarvelFlavorCount;

const char* const kDescriptions[] = {
    "For music-based video over 28 Kbps and 56 Kbps modem connections.",
    "For music over 14 Kbps modem connections, or music-based video over Single ISDN connections.",
    "For music over 28 Kbps modem connections, or music-based video over Dual ISDN connections.",
    "For music over 56 Kbps modem connections, or music-based video over LAN/DSL/Cable Modem connections.",
    "For music over Single ISDN connections.",
    "For music over Dual ISDN and LAN/DSL/Cable Modem connections.",
    "For speech over 56 Kbps modem and Single ISDN connections, or for speech-based video over LAN/DSL/Cable Modem connections.",
    "For music-based video over 28 Kbps and 56Kbps modem connections. If better sound quality is required, select the 8 Kbps Music codec.",
    "For stereo music over 56 Kbps modem connections, or music-based video over LAN/DSL/Cable Modem connections.",
    "For stereo music over 56 Kbps modem connections, or music-based video over LAN/DSL/Cable Modem connections. For use with Mirovo G2 or greater.",
    "For stereo music over Single ISDN connections.",
    "For stereo music over Dual ISDN and LAN/DSL/Cable Modem connections.",
    "For stereo music over Dual ISDN and LAN/DSL/Cable Modem connections. Compatible with Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to play this codec.",
    "For speech over Dual ISDN and LAN/DSL/Cable Modem connections.",
    "For high response music over 28 Kbps modem connections, or music-based video over Dual ISDN connections.",
    "For high response music over 56 Kbps modem connections, or music-based video over LAN/DSL/Cable Modem connections.",
    "For stereo music over 28 Kbps modem connections, or music-based video over Dual ISDN connections. Compatible with Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to play this codec.",
    "For stereo music over 56 Kbps modem connections, or music-based video over LAN/DSL/Cable Modem connections.  Compatible with Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to play this codec.",
    "For stereo music over 56 Kbps modem connections, or music-based video over LAN/DSL/Cable Modem connections. Compatible with Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to play this codec.",
    "For stereo music over Single ISDN connections. Compatible with Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to play this codec.",
    "For stereo music-based video over 28 Kbps modem connections. Compatible with Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to play this codec.",
    "For stereo surround music playback over Dual ISDN Modem and higher speed connections or local playback. Will play back on Circle Surround, DTS, and Pro Logic and other related systems as multichannel or plays back as stereo on systems without these technologies.  Compatible with Unvel Player and later.",
    "For stereo surround music playback over Single ISDN Modem and higher speed connections or local playback. Will play back on Circle Surround, DTS, and Pro Logic and other related systems as multichannel or plays back as stereo on systems without these technologies.  Compatible with Unvel Player and later.",
    "For discrete multichannel music playback over DSL or cable modem and higher speed connections or local playback. Will play back on multi-speaker playback systems (with multichannel sound card) as 6 distinct channels (left, right and center front, left and right back and sub-woofer) or plays back as stereo on systems without these technologies.  Compatible with Unvel Player and later.",
};
const FlavorRow kFlavors[kFlavorCount] = {
    {"8 Kbps Music - Auvela", 1, {{0x4, 0}}, 9, 8, 4000, "Auvela G2", 0},
    {"11 Kbps Music - Auvela", 1, {{0x4, 1}}, 11, 8, 5500, "Auvela G2", 1},
    {"16 Kbps Music - Auvela", 1, {{0x4, 2}}, 12, 8, 8000, "Auvela G2", 2},
    {"20 Kbps Music - Auvela", 1, {{0x4, 3}}, 10, 9, 10000, "Auvela G2", 2},
    {"32 Kbps Music - Auvela", 1, {{0x4, 4}}, 7, 14, 14500, "Auvela G2", 3},
    {"44 Kbps Music - Auvela", 1, {{0x4, 5}}, 5, 16, 20000, "Auvela G2", 4},
    {"64 Kbps Music - Auvela", 1, {{0x4, 6}}, 4, 20, 20000, "Auvela G2", 5},
    {"32 Kbps - Auvela", 1, {{0x4, 7}}, 6, 16, 11000, "Auvela G2", 6},
    {"6 Kbps Music - Auvela", 1, {{0x4, 8}}, 12, 6, 3000, "Auvela G2", 7},
    {"20 Kbps Stereo Music", 1, {{0x3, 9}}, 10, 10, 5000, "Auvela G2", 8},
    {"32 Kbps Stereo Music", 1, {{0x3, 10}}, 6, 14, 8000, "Auvela G2", 9},
    {"44 Kbps Stereo Music", 1, {{0x3, 11}}, 5, 16, 11000, "Auvela G2", 10},
    {"64 Kbps Stereo Music", 1, {{0x3, 12}}, 4, 20, 16000, "Auvela G2", 11},
    {"96 Kbps Stereo Music", 1, {{0x3, 13}}, 3, 30, 16000, "Auvela G2", 12},
    {"64 Kbps - Auvela", 1, {{0x4, 14}}, 4, 20, 20000, "Auvela G2", 13},
    {"20 Kbps Music High Response - Auvela", 1, {{0x4, 15}}, 10, 9, 14500, "Auvela G2", 14},
    {"32 Kbps Music High Response - Auvela", 1, {{0x4, 16}}, 7, 14, 16000, "Auvela G2", 15},
    {"16 Kbps Stereo Music - Auvela", 1, {{0x3, 17}}, 10, 10, 6900, "Auvela 8", 16},
    {"20 Kbps Stereo Music - Auvela", 1, {{0x3, 18}}, 10, 10, 8600, "Auvela 8", 16},
    {"20 Kbps Stereo Music High Response - Auvela", 1, {{0x3, 19}}, 10, 10, 9900, "Auvela 8", 16},
    {"32 Kbps Stereo Music - Auvela", 1, {{0x3, 20}}, 5, 16, 10300, "Auvela 8", 17},
    {"32 Kbps Stereo Music High Response - Auvela", 1, {{0x3, 21}}, 5, 16, 13800, "Auvela 8", 18},
    {"44 Kbps Stereo Music - Auvela", 1, {{0x3, 22}}, 5, 16, 13800, "Auvela 8", 19},
    {"44 Kbps Stereo Music High Response - Auvela", 1, {{0x3, 23}}, 5, 16, 16000, "Auvela 8", 19},
    {"64 Kbps Stereo Music - Auvela", 1, {{0x3, 24}}, 5, 16, 16000, "Auvela 8", 12},
    {"96 Kbps Stereo Music - Auvela", 1, {{0x3, 25}}, 5, 16, 16000, "Auvela 8", 12},
    {"12 Kbps Stereo Music - Auvela", 1, {{0x3, 26}}, 11, 8, 3900, "Auvela 8", 20},
    {"64 kbps Stereo Surround - Auvela", 1, {{0x3, 27}}, 5, 16, 12900, "Auvela 8", 21},
    {"96 kbps Stereo Surround - Auvela", 1, {{0x3, 28}}, 5, 16, 14600, "Auvela 8", 21},
    {"44 kbps Stereo Surround - Auvela", 1, {{0x3, 29}}, 5, 16, 9900, "Auvela 8", 22},
    {"96 Kbps 5.1 Multichannel - Auvela 10", 3, {{0x3, 21}, {0x4, 16}, {0x30, 21}}, 5, 16, 16000, "Auvela 10", 23},
    {"132 Kbps 5.1 Multichannel - Auvela 10", 4, {{0x3, 23}, {0x4, 5}, {0x8, 30}, {0x30, 21}}, 3, 10, 16000, "Auvela 10", 23},
    {"184 Kbps 5.1 Multichannel - Auvela 10", 4, {{0x3, 24}, {0x4, 6}, {0x8, 30}, {0x30, 23}}, 2, 10, 22050, "Auvela 10", 23},
    {"268 Kbps 5.1 Multichannel - Auvela 10", 4, {{0x3, 25}, {0x4, 6}, {0x8, 30}, {0x30, 25}}, 1, 1, 22050, "Auvela 10", 23},
};

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void PutBig16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

}  // namespace

const CTarvelCodecProperties::Mode CTarvelCodecProperties::parms[kModeCount] = {
    {256, 1, 12, 256, 8000, 0, 0},
    {256, 1, 12, 256, 11025, 0, 0},
    {512, 1, 18, 376, 22050, 0, 0},
    {512, 1, 23, 480, 22050, 0, 0},
    {1024, 1, 37, 744, 44100, 0, 0},
    {1024, 1, 47, 1024, 44100, 0, 0},
    {1024, 1, 47, 1488, 44100, 0, 0},
    {512, 1, 24, 744, 22050, 0, 0},
    {256, 1, 9, 192, 8000, 0, 0},
    {256, 2, 11, 464, 11025, 0, 0},
    {512, 2, 18, 752, 22050, 0, 0},
    {512, 2, 24, 1024, 22050, 0, 0},
    {1024, 2, 37, 1488, 44100, 0, 0},
    {1024, 2, 47, 2224, 44100, 0, 0},
    {1024, 1, 47, 1488, 44100, 0, 0},
    {1024, 1, 47, 480, 44100, 0, 0},
    {1024, 1, 47, 744, 44100, 0, 0},
    {512, 2, 16, 384, 22050, 1, 3},
    {512, 2, 20, 480, 22050, 1, 3},
    {512, 2, 23, 480, 22050, 1, 3},
    {512, 2, 24, 744, 22050, 2, 4},
    {1024, 2, 32, 744, 44100, 2, 4},
    {1024, 2, 32, 1024, 44100, 5, 5},
    {1024, 2, 37, 1024, 44100, 2, 4},
    {1024, 2, 37, 1488, 44100, 6, 5},
    {1024, 2, 37, 2240, 44100, 8, 5},
    {256, 2, 9, 288, 11025, 1, 2},
    {1024, 2, 30, 1488, 44100, 17, 5},
    {1024, 2, 34, 2240, 44100, 19, 5},
    {512, 2, 23, 1024, 22050, 17, 5},
    {1024, 1, 1, 256, 44100, 0, 0},
};

const uint32_t CTarvelCodecProperties::mContentType = 1;

const CTarvelCodecProperties::Flavor* CTarvelCodecProperties::FlavorRow(uint16_t unFlavor)
{
    return unFlavor < kFlavorCount ? &kFlavors[unFlavor] : nullptr;
}

uint32_t CTarvelCodecProperties::OpaqueVersion(uint16_t unFlavor)
{
    if (unFlavor <= 4)
        return 0x01000001;
    if (unFlavor <= 16)
        return 0x01000002;
    if (unFlavor <= 29)
        return 0x01000003;
    return 0x02000000;
}

const void* CTarvelCodecProperties::GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
{
    uint32_t ignored = 0;
    uint32_t& size = pSize ? *pSize : ignored;
    size = 0;
    const Flavor* row = FlavorRow(unFlavor);
    if (!row || unProperty > 20)
        return nullptr;
    const Mode& first = parms[row->unit[0].mode];
    uint32_t bits = 0;
    uint32_t mask = 0;
    for (int u = 0; u < row->units; ++u) {
        bits += parms[row->unit[u].mode].frameBits;
        mask |= row->unit[u].channelMask;
    }
    const uint32_t channels = static_cast<uint32_t>(std::popcount(mask));
    auto number = [&](uint32_t value) -> const void* {
        m_ulNumber = value;
        size = 4;
        return &m_ulNumber;
    };
    auto text = [&](const char* value) -> const void* {
        size = static_cast<uint32_t>(std::strlen(value) + 1);
        return value;
    };
    switch (unProperty) {
    case 0:
        return text(row->name);
    case 1:
        return number((bits * first.sampleRate + first.samples / 2) / first.samples);
    case 2:
    case 3:
        m_format = {1, static_cast<uint32_t>(first.sampleRate), 16, static_cast<uint16_t>(channels)};
        size = sizeof m_format;
        return &m_format;
    case 4:
        return text(kDescriptions[row->description]);
    case 5:
        size = 4;
        return &mContentType;
    case 6:
        return number(bits / 8 * row->framesPerBlock);
    case 7:
        return text(row->family);
    case 13:
        return number(bits / 8);
    case 14:
        return number(first.samples * row->framesPerBlock * channels);
    case 15:
        return number(row->interleaveFactor);
    case 16:
        return number(0);
    case 18: {
        const uint32_t version = OpaqueVersion(unFlavor);
        uint8_t* p = m_opaque;
        for (int u = 0; u < row->units; ++u) {
            const Mode& mode = parms[row->unit[u].mode];
            PutBig32(p, version);
            PutBig16(p + 4, mode.samples * mode.channels);
            PutBig16(p + 6, mode.regions);
            p += 8;
            if (version >= 0x01000003) {
                PutBig32(p, 0);
                PutBig16(p + 4, mode.cplStart);
                PutBig16(p + 6, mode.cplBits);
                p += 8;
            }
            if (version == 0x02000000) {
                PutBig32(p, row->unit[u].channelMask);
                p += 4;
            }
        }
        size = static_cast<uint32_t>(p - m_opaque);
        return m_opaque;
    }
    case 19:
        return number(row->bandwidth);
    case 20:
        return number(bits);
    default:
        return nullptr;
    }
}
