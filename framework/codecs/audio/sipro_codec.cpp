#include "framework/codecs/audio/sipro_codec.h"

#include <cstring>
#include <new>

#include "framework/codecs/audio/tarvel_codec_properties.h"

namespace {

const CSiprProp::Flavor kSiprFlavors[kSiprFlavorCount] = {
    {"6.5 Kbps - Auvela", 8000, 232, 6500, 4000, 2304, 116, "Auvela 4.0",
     "For speech-based video over 28 Kbps and 56 Kbps modem connections."},
    {"8.5 Kbps - Auvela", 8000, 304, 8500, 4000, 2304, 152, "Auvela 4.0",
     "For speech over 14 Kbps modem connections, or speech-based video over Single and Dual ISDN connections."},
    {"5 Kbps - Auvela", 8000, 296, 5000, 4000, 3840, 148, "Auvela 5.0",
     "For speech-based video over 28 Kbps and 56 Kbps modem connections. If better sound quality is required, "
     "select the 6.5 Kbps Voice codec."},
    {"16 Kbps - Auvela", 16000, 320, 16000, 8000, 2560, 160, "Auvela 5.0",
     "For speech over 28 Kbps and 56 Kbps modem connections, or speech-based video over Dual ISDN connections."},
};

constexpr uint32_t kSiprInterleaveFactor = 6;

} // namespace

CSiprProp& CSiprProp::Instance()
{
    static CSiprProp table;
    return table;
}

const CSiprProp::Flavor* CSiprProp::FlavorRow(uint16_t unFlavor)
{
    return unFlavor < kSiprFlavorCount ? &kSiprFlavors[unFlavor] : nullptr;
}

const void* CSiprProp::GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
{
    uint32_t ignored = 0;
    uint32_t& size = pSize ? *pSize : ignored;
    size = 0;
    const Flavor* row = FlavorRow(unFlavor);
    if (!row)
        return nullptr;
    auto bytes = [&](const void* p, size_t n) -> const void* {
        const auto* b = static_cast<const uint8_t*>(p);
        m_answer.assign(b, b + n);
        size = uint32_t(n);
        return m_answer.data();
    };
    auto number = [&](uint32_t value) { return bytes(&value, sizeof value); };
    auto text = [&](const char* value) { return bytes(value, std::strlen(value) + 1); };
    switch (unProperty) {
    case 0:
        return text(row->name);
    case 1:
        return number(row->bitRate);
    case 2:
    case 3: {
        const TarvelFormatRecord format = {1, row->sampleRate, 16, 1};
        return bytes(&format, sizeof format);
    }
    case 4:
        return text(row->description);
    case 5: {
        const uint16_t contentType = 2;
        return bytes(&contentType, sizeof contentType);
    }
    case 6:
        return number(row->blockBytes);
    case 7:
        return text(row->family);
    case 14:
        return number(row->samplesPerBlock);
    case 15:
        return number(kSiprInterleaveFactor);
    case 19:
        return number(row->bandwidth);
    case 20:
        return number(row->bitsPerFrame);
    default:
        return nullptr;
    }
}

CSiproDecoder* CSiproCodec::Decoder()
{
    if (!m_pDecoder)
        m_pDecoder.reset(MakeSiproDecoder());
    return m_pDecoder.get();
}

namespace {

CSiproCodec* SiproOf(void* handle) { return static_cast<CSiproCodec*>(handle); }

bool SiproOk(uint32_t status) { return (status & 0xFFFF) == 0; }

QZRESULT SIPR_EWOpenCodec2(void** pHandle)
{
    if (pHandle)
        *pHandle = new (std::nothrow) CSiproCodec;
    return QZR_OK;
}

QZRESULT SIPR_EWCloseCodec(void* handle)
{
    delete SiproOf(handle);
    return QZR_OK;
}

uint16_t SIPR_EWGetNumberOfFlavors(void* handle) { return handle ? kSiprFlavorCount : 0; }

const void* SIPR_EWGetFlavorProperty(void* handle, uint16_t flavor, uint16_t property, uint32_t* pSize)
{
    if (!handle) {
        if (pSize)
            *pSize = 0;
        return nullptr;
    }
    return CSiprProp::Instance().GetProperty(flavor, property, pSize);
}

QZRESULT SIPR_EWSetFlavor(void* handle, uint16_t flavor)
{
    if (!handle)
        return QZR_INVALID_PARAMETER;
    CSiproDecoder* decoder = SiproOf(handle)->Decoder();
    if (!decoder)
        return QZR_FAIL;
    return SiproOk(decoder->mSetFlavor(flavor)) ? QZR_OK : QZR_INVALID_PARAMETER;
}

QZRESULT SIPR_EWInitDecoder(void* handle, ewdecoder_init_params*)
{
    if (!handle)
        return QZR_INVALID_PARAMETER;
    CSiproDecoder* decoder = SiproOf(handle)->Decoder();
    return decoder && SiproOk(decoder->mInitDecoder()) ? QZR_OK : QZR_FAIL;
}

QZRESULT SIPR_EWDecode(void* handle, const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                       uint32_t* pOutBytes, uint32_t ulLossBits)
{
    if (pOutBytes)
        *pOutBytes = 0;
    if (!handle)
        return QZR_INVALID_PARAMETER;
    CSiproDecoder* decoder = SiproOf(handle)->ExistingDecoder();
    if (!decoder || !SiproOk(decoder->mDecode(pIn, ulInBytes, pOut, ulOutCapacity, pOutBytes, ulLossBits)))
        return QZR_FAIL;
    return QZR_OK;
}

QZRESULT SIPR_EWFlush(void* handle, uint8_t*, uint32_t, uint32_t* pOutBytes)
{
    if (pOutBytes)
        *pOutBytes = 0;
    if (!handle)
        return QZR_INVALID_PARAMETER;
    if (CSiproDecoder* decoder = SiproOf(handle)->ExistingDecoder())
        decoder->mInitDecoder();
    return QZR_OK;
}

QZRESULT SIPR_EWFreeDecoder(void* handle)
{
    if (!handle)
        return QZR_INVALID_PARAMETER;
    if (CSiproDecoder* decoder = SiproOf(handle)->ExistingDecoder())
        decoder->mFreeDecoder();
    return QZR_OK;
}

} // namespace

const EWCodecEntries& SiprCodecEntries()
{
    static const EWCodecEntries entries = [] {
        EWCodecEntries e;
        e.OpenCodec2 = &SIPR_EWOpenCodec2;
        e.CloseCodec = &SIPR_EWCloseCodec;
        e.GetNumberOfFlavors2 = &SIPR_EWGetNumberOfFlavors;
        e.GetFlavorProperty = &SIPR_EWGetFlavorProperty;
        e.SetFlavor = &SIPR_EWSetFlavor;
        e.InitDecoder = &SIPR_EWInitDecoder;
        e.Decode = &SIPR_EWDecode;
        e.Flush = &SIPR_EWFlush;
        e.FreeDecoder = &SIPR_EWFreeDecoder;
        return e;
    }();
    return entries;
}
