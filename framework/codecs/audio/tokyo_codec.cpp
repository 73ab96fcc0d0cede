/*
 * Answers property queries about a fixed set of flavours and decodes blocks of ATRAC3 frames
 * through the atrc_tk calls. Callers come in through the function table of AtracCodecEntries,
 * whose handles are CTokyoCodec objects. mInitDecoder has to run before mDecode or SetFlush,
 * because it opens the kit and sets the frame sizes; the ten-byte record it reads has the layout
 * that GetProperty builds for property 18. Each frame of a block is decoded separately into 16-bit
 * samples. The count of start-delay bytes still to drop is set by mInitDecoder, used up by mDecode
 * and set again by SetFlush.
 */
#include "framework/codecs/audio/tokyo_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/codecs/audio/atrac3_kit.h"

namespace {

constexpr uint32_t kTokyoDelay = 2190;

// The last column indexes kTokyoDescriptions, so reordering that array means changing this one. A
// new frame size must also be added to FramesPerBlock unless its blocks hold a single frame.
const CTokyoProp::Flavor kTokyoFlavors[kTokyoFlavorCount] = {
    {"66 kbps Stereo Music - EW 8", 192, 12400, 0},  {"94 kbps Stereo Music - EW 8", 272, 15100, 0},
    {"105 kbps Stereo Music - EW 8", 304, 13700, 0}, {"132 kbps Stereo Music - EW 8", 384, 16500, 1},
    {"146 kbps Stereo Music - EW 8", 424, 16500, 1}, {"176 kbps Stereo Music - EW 8", 512, 19200, 2},
    {"264 kbps Stereo Music - EW 8", 768, 22000, 2}, {"352 kbps Stereo Music - EW 8", 1024, 22000, 2},
    {"132 kbps Surround Audio", 384, 16500, 3},      {"146 kbps Surround Audio", 424, 16500, 3},
    {"176 kbps Surround Audio", 512, 19200, 4},      {"264 kbps Surround Audio", 768, 22000, 4},
    {"352 kbps Surround Audio", 1024, 22000, 4},
};

const char* const kTokyoDescriptions[] = {
    "Auvela 8 (ATRAC3) : For stereo music over Dual ISDN and LAN/DSL/Cable Modem connections. Compatible with "
    "Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to "
    "play Auvela 8 streams.",
    "Auvela 8 (ATRAC3) : For high-quality stereo music over LAN/DSL/Cable Modem connections.  Compatible with "
    "Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to "
    "play Auvela 8 streams.",
    "Auvela 8 (ATRAC3) : For archive quality stereo music.  Compatible with Mirovo 8.0 and later.  Previous "
    "versions of the Mirovo will give the user the choice of updating in order to play Auvela 8 streams.",
    "Auvela 8 (ATRAC3) : For high-quality surround audio over LAN/DSL/Cable Modem connections.  Compatible with "
    "Mirovo 8.0 and later.  Previous versions of the Mirovo will give the user the choice of updating in order to "
    "play Auvela 8 streams.",
    "Auvela 8 (ATRAC3) : For archive quality surround audio.  Compatible with Mirovo 8.0 and later.  Previous "
    "versions of the Mirovo will give the user the choice of updating in order to play Auvela 8 streams.",
};

// Reads n bytes with the most significant first, so 8, 0 gives 2048. Beyond 4 bytes the leading
// ones are shifted out.
uint32_t TokyoBig(const uint8_t* p, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

} // namespace

const CTokyoProp::Flavor* CTokyoProp::FlavorRow(uint16_t unFlavor)
{
    return unFlavor < kTokyoFlavorCount ? &kTokyoFlavors[unFlavor] : nullptr;
}

uint32_t CTokyoProp::FramesPerBlock(uint32_t ulFrameBytes)
{
    switch (ulFrameBytes) {
    case 96:
    case 136:
    case 192:
    case 272:
        return 4;
    case 304:
    case 384:
    case 424:
        return 3;
    case 512:
    case 544:
    case 608:
        return 2;
    default:
        return 1;
    }
}

// 192-byte frames go 4 to a block and give 20; 304-byte frames go 3 to a block and give 30. Of the
// single-frame sizes, only the three named here give 10.
uint32_t CTokyoProp::InterleaveFactor(uint32_t ulFrameBytes)
{
    switch (FramesPerBlock(ulFrameBytes)) {
    case 4:
        return 20;
    case 3:
    case 2:
        return 30;
    default:
        return ulFrameBytes == 768 || ulFrameBytes == 848 || ulFrameBytes == 1024 ? 10 : 1;
    }
}

// unFlavor indexes the table unchecked and must be below kTokyoFlavorCount; GetProperty looks up
// the row first. samples counts both channels, hence the 2 beside 44100, and adding half the
// divisor rounds to nearest. For 192-byte frames: 768 * 44100 * 16 / 8192 = 66150.
uint32_t CTokyoProp::BitRate(uint16_t unFlavor)
{
    const uint32_t frame = kTokyoFlavors[unFlavor].frameBytes;
    const uint64_t blockBytes = uint64_t(frame) * FramesPerBlock(frame);
    const uint64_t samples = uint64_t(FramesPerBlock(frame)) * 2 * 1024;
    return uint32_t((blockBytes * 44100 * 2 * 8 + samples / 2) / samples);
}

// The limit falls between 272-byte frames, at 93713 bits per second with mode 18, and 304-byte
// frames, at 104738 with mode 2.
uint16_t CTokyoProp::CodingMode(uint16_t unFlavor) { return BitRate(unFlavor) < 104000 ? 18 : 2; }

const void* CTokyoProp::GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
{
    uint32_t ignored = 0;
    uint32_t& size = pSize ? *pSize : ignored;
    // Cleared first so that both null returns below report size 0.
    size = 0;
    const Flavor* row = FlavorRow(unFlavor);
    if (!row)
        return nullptr;
    const uint32_t framesPerBlock = FramesPerBlock(row->frameBytes);
    const uint32_t samplesPerBlock = framesPerBlock * 2 * 1024;
    // Copies the value into m_answer because most callers below pass locals, which are gone once
    // GetProperty returns.
    auto bytes = [&](const void* p, size_t n) -> const void* {
        const auto* b = static_cast<const uint8_t*>(p);
        m_answer.assign(b, b + n);
        size = uint32_t(n);
        return m_answer.data();
    };
    auto number = [&](uint32_t value) { return bytes(&value, sizeof value); };
    // The reported size includes the terminating zero.
    auto text = [&](const char* value) { return bytes(value, std::strlen(value) + 1); };
    switch (unProperty) {
    case 0:
        return text(row->name);
    case 1:
        return number(BitRate(unFlavor));
    case 2:
    case 3: {
        const TarvelFormatRecord format = {1, 44100, 16, 2};
        return bytes(&format, sizeof format);
    }
    case 4:
        return text(kTokyoDescriptions[row->description]);
    case 5: {
        const uint16_t contentType = 1;
        return bytes(&contentType, sizeof contentType);
    }
    case 6:
        return number(row->frameBytes * framesPerBlock);
    case 7:
        return text("Auvela 8 - ATRAC3");
    case 13:
        return number(row->frameBytes);
    case 14:
        return number(samplesPerBlock);
    case 15:
        return number(InterleaveFactor(row->frameBytes));
    case 16:
        return number(0);
    // Written byte by byte in big-endian order whatever the host: the version 4, samples per frame
    // over both channels (2048, as 8 and 0), the delay and the mode. Property 1000 gives the same
    // mode in host order.
    case 18: {
        const uint32_t perFrame = samplesPerBlock / framesPerBlock;
        const uint16_t mode = CodingMode(unFlavor);
        const uint8_t record[10] = {0, 0, 0, 4, uint8_t(perFrame >> 8), uint8_t(perFrame), uint8_t(kTokyoDelay >> 8),
                                    uint8_t(kTokyoDelay), uint8_t(mode >> 8), uint8_t(mode)};
        return bytes(record, sizeof record);
    }
    case 19:
        return number(row->bandwidth);
    case 20:
        return number(row->frameBytes * 8);
    case 1000: {
        const uint16_t mode = CodingMode(unFlavor);
        return bytes(&mode, sizeof mode);
    }
    default:
        return nullptr;
    }
}

CTokyoCodec::~CTokyoCodec()
{
    if (m_pKit)
        atrc_tkCloseDecoder(m_pKit);
}

QZRESULT CTokyoCodec::mSetFlavor(uint16_t unFlavor)
{
    m_unFlavor = unFlavor;
    return QZR_OK;
}

// The opaque record is optional. Without it samples stays 0, FrameOutputBytes is 0 and mDecode
// produces no output.
QZRESULT CTokyoCodec::mInitDecoder(const ewdecoder_init_params* pParams)
{
    if (!pParams)
        return QZR_INVALID_PARAMETER;
    uint32_t samples = 0;
    uint32_t mode = 0;
    m_ulDelay = 0;
    if (pParams->opaqueData && pParams->opaqueDataLength) {
        const uint8_t* p = pParams->opaqueData;
        if (pParams->opaqueDataLength < 10 || TokyoBig(p, 4) != 4)
            return QZR_INVALID_VERSION;
        samples = TokyoBig(p + 4, 2);
        m_ulDelay = TokyoBig(p + 6, 2);
        mode = TokyoBig(p + 8, 2);
    }
    // A frame larger than the block, or none, leaves no frames to a block.
    if (pParams->frameSize == 0 || pParams->frameSize > pParams->granularity)
        return QZR_INVALID_PARAMETER;
    m_unChannels = pParams->channels;
    m_ulGranularity = pParams->granularity;
    m_ulFrameSize = pParams->frameSize;
    // A remainder is ignored. Granularity 768 with 192-byte frames gives 4 frames, and at 2048
    // samples each the block holds 8192.
    m_ulFramesPerBlock = m_ulGranularity / m_ulFrameSize;
    m_ulSamplesPerBlock = m_ulFramesPerBlock * samples;
    // Converts samples per channel to bytes: a delay of 2190 in stereo is 2190 * 2 * 2 = 8760.
    m_ulBytesToDrop = m_ulDelay * 2 * m_unChannels;
    m_ulFlushFrames = 3;
    // A second initialisation reuses the open kit. Clearing the pointer on failure keeps the
    // destructor from closing it and makes mDecode return QZR_POINTER.
    if (!m_pKit && atrc_tkOpenDecoder(&m_pKit) < 0) {
        m_pKit = nullptr;
        return QZR_FAIL;
    }
    return QZRESULT(atrc_tkInitDecoder(m_pKit, samples, m_unChannels, mode, m_ulFrameSize * 8));
}

// The delay may outlast one call. With 4096 bytes decoded per call, 8760 is taken as 4096, 4096
// and 568, so the first two calls succeed with 0 bytes.
void CTokyoCodec::DropStartDelay(uint8_t* pOut, uint32_t& ulBytes)
{
    if (m_ulBytesToDrop == 0 || ulBytes == 0)
        return;
    const uint32_t drop = std::min(m_ulBytesToDrop, ulBytes);
    // Source and destination overlap when less than half is dropped, which memcpy does not allow.
    std::memmove(pOut, pOut + drop, ulBytes - drop);
    ulBytes -= drop;
    m_ulBytesToDrop -= drop;
}

QZRESULT CTokyoCodec::mDecode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                              uint32_t* pOutBytes, uint32_t ulLossBits)
{
    // Cleared before the checks so that a failing call reports no output.
    if (pOutBytes)
        *pOutBytes = 0;
    if (!m_pKit || !m_ulFrameSize)
        return QZR_POINTER;
    if (!pIn || !pOut || !pOutBytes)
        return QZR_INVALID_PARAMETER;
    const uint32_t frameOut = FrameOutputBytes();
    // Frames past one block, or past the output's room, are not decoded.
    const uint32_t frames =
        std::min({ulInBytes / m_ulFrameSize, m_ulFramesPerBlock, frameOut ? ulOutCapacity / frameOut : 0u});
    int result = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // A set bit means the frame arrived: with binary 1011, frame 2 is lost. The mask covers 32
        // frames and later ones count as received; testing i first also avoids a shift by 32 or
        // more, which is undefined.
        const int lost = i < 32 && !((ulLossBits >> i) & 1u) ? 1 : 0;
        uint8_t* out = pOut + size_t(i) * frameOut;
        result = atrc_tkDecode(m_pKit, pIn + size_t(i) * m_ulFrameSize, lost, reinterpret_cast<int16_t*>(out));
        // A failed frame becomes silence and the loop goes on, keeping later frames at their place
        // in the output. result is overwritten each time, so the call fails only if the last frame
        // does.
        if (result != 0)
            std::memset(out, 0, frameOut);
    }
    if (result != 0)
        return QZR_FAIL;
    uint32_t bytes = frames * frameOut;
    DropStartDelay(pOut, bytes);
    *pOutBytes = bytes;
    return QZR_OK;
}

// Draws out up to m_ulFlushFrames further frames without input, fewer if the output has less room.
// Having nowhere to write is not an error here and returns QZR_OK. Unlike mDecode it stops at the
// first failure, and *pOutBytes then covers the frames completed before it.
QZRESULT CTokyoCodec::SetFlush(uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes)
{
    if (pOutBytes)
        *pOutBytes = 0;
    if (!pOut || !pOutBytes)
        return QZR_OK;
    if (!m_pKit)
        return QZR_POINTER;
    const uint32_t frameOut = FrameOutputBytes();
    const uint32_t frames = frameOut ? std::min(m_ulFlushFrames, ulOutCapacity / frameOut) : 0;
    int result = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        result = atrc_tkDecode(m_pKit, nullptr, -1, reinterpret_cast<int16_t*>(pOut + *pOutBytes));
        if (result != 0)
            break;
        *pOutBytes += frameOut;
    }
    // The next mDecode drops the start delay again, as after initialisation.
    m_ulBytesToDrop = m_ulDelay * 2 * m_unChannels;
    return result == 0 ? QZR_OK : QZR_FAIL;
}

// m_pKit stays set, so a later mInitDecoder does not open another kit and the destructor still
// closes this one.
QZRESULT CTokyoCodec::mFreeDecoder()
{
    if (m_pKit)
        atrc_tkFreeDecoder(m_pKit);
    return QZR_OK;
}

namespace {

// The handle must be a pointer that ATRC_EWOpenCodec2 stored, since the cast from void* checks
// nothing.
CTokyoCodec* TokyoOf(void* handle) { return static_cast<CTokyoCodec*>(handle); }

// Creates only the object; the kit is opened later by mInitDecoder. The nothrow form turns a
// failed allocation into a null handle and QZR_OUTOFMEMORY instead of an exception.
QZRESULT ATRC_EWOpenCodec2(void** pHandle)
{
    if (!pHandle)
        return QZR_INVALID_PARAMETER;
    *pHandle = new (std::nothrow) CTokyoCodec;
    return *pHandle ? QZR_OK : QZR_OUTOFMEMORY;
}

// Deleting a null handle does nothing, so it also returns QZR_OK.
QZRESULT ATRC_EWCloseCodec(void* handle)
{
    delete TokyoOf(handle);
    return QZR_OK;
}

uint16_t ATRC_EWGetNumberOfFlavors2(void* handle) { return handle ? TokyoOf(handle)->mGetNumberOfFlavors2() : 0; }

const void* ATRC_EWGetFlavorProperty(void* handle, uint16_t flavor, uint16_t property, uint32_t* pSize)
{
    // Gives the same answer as an unknown property: null with size 0.
    if (!handle) {
        if (pSize)
            *pSize = 0;
        return nullptr;
    }
    return TokyoOf(handle)->mGetFlavorProperty(flavor, property, pSize);
}

QZRESULT ATRC_EWSetFlavor(void* handle, uint16_t flavor)
{
    return handle ? TokyoOf(handle)->mSetFlavor(flavor) : QZR_INVALID_PARAMETER;
}

QZRESULT ATRC_EWInitDecoder(void* handle, ewdecoder_init_params* pParams)
{
    return handle ? TokyoOf(handle)->mInitDecoder(pParams) : QZR_INVALID_PARAMETER;
}

QZRESULT ATRC_EWDecode(void* handle, const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                       uint32_t* pOutBytes, uint32_t ulLossBits)
{
    return handle ? TokyoOf(handle)->mDecode(pIn, ulInBytes, pOut, ulOutCapacity, pOutBytes, ulLossBits)
                  : QZR_INVALID_PARAMETER;
}

QZRESULT ATRC_EWFlush(void* handle, uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes)
{
    return handle ? TokyoOf(handle)->SetFlush(pOut, ulOutCapacity, pOutBytes) : QZR_INVALID_PARAMETER;
}

// A null handle counts as already freed, while the setup and decode entries reject it.
QZRESULT ATRC_EWFreeDecoder(void* handle) { return handle ? TokyoOf(handle)->mFreeDecoder() : QZR_OK; }

} // namespace

// The table is filled once, on the first call, and the reference stays valid until program exit.
const EWCodecEntries& AtracCodecEntries()
{
    static const EWCodecEntries entries = [] {
        EWCodecEntries e;
        e.OpenCodec2 = &ATRC_EWOpenCodec2;
        e.CloseCodec = &ATRC_EWCloseCodec;
        e.GetNumberOfFlavors2 = &ATRC_EWGetNumberOfFlavors2;
        e.GetFlavorProperty = &ATRC_EWGetFlavorProperty;
        e.SetFlavor = &ATRC_EWSetFlavor;
        e.InitDecoder = &ATRC_EWInitDecoder;
        e.Decode = &ATRC_EWDecode;
        e.Flush = &ATRC_EWFlush;
        e.FreeDecoder = &ATRC_EWFreeDecoder;
        return e;
    }();
    return entries;
}
