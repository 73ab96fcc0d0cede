/*
 * Exposes a Tarvel decoder through a table of plain functions that take an opaque handle, and
 * turns buffers of whole coded frames into interleaved 16-bit PCM. A handle is a CEWTarvel2
 * object, which InitDecoder equips with a shim chosen by the version in the opaque data; Decode
 * and Flush pass frames to that shim. SetContext has to come before InitDecoder to have an effect,
 * because the key is handed to the shim there. The start delay is computed at set-up, cut from the
 * first decoded output and armed again by a flush.
 */
#include "framework/codecs/audio/tarvel_codec.h"

#include <algorithm>
#include <cstring>

#include "framework/codecs/audio/tarvel_opaque_data.h"
#include "framework/codecs/audio/tarvel_tables.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_preferences_interface.h"

CEWTarvel2::CEWTarvel2() : m_pProperties(std::make_unique<CTarvelCodecProperties>())
{
    std::memcpy(m_key, tarvel::kDefaultKeyBytes, sizeof m_key);
}

CEWTarvel2::~CEWTarvel2() = default;

QZRESULT CEWTarvel2::SetFlavor(uint16_t unFlavor)
{
    // A refused flavour leaves the previous selection in place.
    if (unFlavor >= kTarvelFlavorCount)
        return QZR_FAIL;
    m_unFlavor = unFlavor;
    return QZR_OK;
}

const void* CEWTarvel2::GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
{
    return m_pProperties->GetProperty(unFlavor, unProperty, pSize);
}

// Accepts exactly eight hex digits of either case, without a prefix: "0FF000FF" gives 0F, F0, 00,
// FF. The result is built in a local array, so a bad text leaves the caller's key unchanged.
bool ParseTarvelKeyBytes(const char* pszText, uint8_t key[4])
{
    if (!pszText || std::strlen(pszText) != 8)
        return false;
    uint8_t parsed[4] = {};
    for (int i = 0; i < 8; ++i) {
        const char c = pszText[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // The first digit of a pair becomes the high half: '3' gives 3, then 'c' gives 0x3C.
        parsed[i / 2] = static_cast<uint8_t>(parsed[i / 2] << 4 | digit);
    }
    std::memcpy(key, parsed, 4);
    return true;
}

// Without a context, a preference interface or a valid text, the current key stays in force, at
// first the default one.
void CEWTarvel2::SetContext(IUnknown* pContext)
{
    IQZPreferences* prefs = nullptr;
    if (!pContext || QZ_FAILED(pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs))) ||
        !prefs)
        return;
    CQZString text;
    if (QZ_SUCCEEDED(ReadPrefCSTRING(prefs, kTarvelKeyBytesPreference, text)))
        ParseTarvelKeyBytes(text, m_key);
    // QueryInterface handed over a reference, which is given back here whether or not the
    // preference was found.
    prefs->Release();
}

QZRESULT CEWTarvel2::InitDecoder(const ewdecoder_init_params* pParams)
{
    if (!pParams)
        return QZR_INVALID_PARAMETER;
    // The old shim goes before the other checks, so after a failed set-up Decode reports
    // QZR_POINTER and does not continue with the previous stream.
    m_pShim.reset();
    // The first record names the shim and the extra delay; opaque data shorter than its
    // record is refused.
    TarvelOpaqueData first;
    const uint8_t* opaque = pParams->opaqueData;
    if (!opaque || !first.unpack(opaque, opaque + pParams->opaqueDataLength))
        return QZR_INVALID_PARAMETER;
    // Both values are divisors later: channels in the delay below, the frame size in Decode.
    if (pParams->channels == 0 || pParams->frameSize == 0)
        return QZR_INVALID_PARAMETER;
    m_unChannels = pParams->channels;
    m_ulFrameBytes = pParams->frameSize;
    // The shim stays local until its set-up has succeeded; the early returns destroy it.
    std::unique_ptr<CTarvel2DecoderShim> shim;
    QZRESULT res = CTarvel2DecoderShim::CreateInstance(shim, first.version);
    if (QZ_FAILED(res))
        return res;
    shim->SetKeyBytes(m_key);
    uint32_t flushFrames = 3;
    res = shim->InitDecoder(pParams->sampleRate, m_unChannels, m_ulFrameBytes * 8, opaque, pParams->opaqueDataLength,
                            &flushFrames);
    if (QZ_FAILED(res))
        return res;
    m_pShim = std::move(shim);
    m_ulSamplesPerFrame = m_pShim->GetSamplesPerFrame();
    m_ulFlushFrames = flushFrames;
    // Samples per frame count all channels together, while the delay is per channel. With 2048
    // samples, 2 channels, 3 flush frames and no extra delay it is 2048 * 3 / 2 = 3072, or 12288
    // bytes to drop.
    m_ulDelay = m_ulSamplesPerFrame * m_ulFlushFrames / m_unChannels + first.delay;
    m_ulBytesToDrop = m_unChannels * m_ulDelay * 2;
    m_frame.assign(m_ulSamplesPerFrame, 0);
    m_silentFrame.assign(m_ulFrameBytes, 0);
    return QZR_OK;
}

// Cuts the pending delay from the front of the output and shortens ulBytes. The delay may span
// several calls, which then yield 0 bytes. With 12688 bytes pending, a call that produced 16384
// moves the last 3696 to the front.
void CEWTarvel2::DropStartDelay(uint8_t* pOut, uint32_t& ulBytes)
{
    if (m_ulBytesToDrop == 0 || ulBytes == 0)
        return;
    if (ulBytes <= m_ulBytesToDrop) {
        m_ulBytesToDrop -= ulBytes;
        ulBytes = 0;
        return;
    }
    // The source and target ranges can overlap, which memcpy does not allow.
    std::memmove(pOut, pOut + m_ulBytesToDrop, ulBytes - m_ulBytesToDrop);
    ulBytes -= m_ulBytesToDrop;
    m_ulBytesToDrop = 0;
}

QZRESULT CEWTarvel2::Decode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                            uint32_t* pOutBytes, uint32_t ulLossBits)
{
    if (pOutBytes)
        *pOutBytes = 0;
    if (!m_pShim)
        return QZR_POINTER;
    if (!pIn || !pOut || !pOutBytes)
        return QZR_INVALID_PARAMETER;
    const uint32_t frameOut = m_ulSamplesPerFrame * 2;
    // Only whole frames are decoded, as many as both the input and the output space allow. The
    // output needs room for full frames even while the start delay is being dropped, since the cut
    // comes after the writing.
    const uint32_t frames = std::min(ulInBytes / m_ulFrameBytes, frameOut ? ulOutCapacity / frameOut : 0);
    for (uint32_t i = 0; i < frames; ++i) {
        // A set bit means the frame arrived: 0b101 marks the second of three as lost. Frames past
        // the 32 bits count as received, and the bound also avoids a shift by 32 or more, which is
        // undefined.
        const bool lost = i < 32 && !((ulLossBits >> i) & 1u);
        if (QZ_FAILED(m_pShim->Decode(pIn + i * m_ulFrameBytes, lost, m_frame.data()))) {
            std::memset(pOut, 0, frameOut);
            return QZR_FAIL;
        }
        std::memcpy(pOut + i * frameOut, m_frame.data(), frameOut);
    }
    uint32_t bytes = frames * frameOut;
    DropStartDelay(pOut, bytes);
    *pOutBytes = bytes;
    return QZR_OK;
}

QZRESULT CEWTarvel2::SetFlush(uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes)
{
    if (pOutBytes)
        *pOutBytes = 0;
    // Without an output buffer the flush does nothing and still succeeds, even before set-up.
    if (!pOut || !pOutBytes)
        return QZR_OK;
    if (!m_pShim)
        return QZR_POINTER;
    const uint32_t frameOut = m_ulSamplesPerFrame * 2;
    QZRESULT res = QZR_OK;
    // *pOutBytes doubles as the write offset, and the loop stops before a frame that would not
    // fit.
    for (uint32_t i = 0; i < m_ulFlushFrames && *pOutBytes + frameOut <= ulOutCapacity; ++i) {
        // Marking the frame as lost makes the decoder conceal and push out the audio it still
        // holds.
        res = m_pShim->Decode(m_silentFrame.data(), true, m_frame.data());
        if (QZ_FAILED(res))
            break;
        std::memcpy(pOut + *pOutBytes, m_frame.data(), frameOut);
        *pOutBytes += frameOut;
    }
    // Audio decoded after a flush is treated as a new start, so its delay is dropped again. This
    // also happens when a frame above failed.
    m_ulBytesToDrop = m_unChannels * m_ulDelay * 2;
    return res;
}

QZRESULT CEWTarvel2::FreeDecoder()
{
    if (m_pShim)
        m_pShim->FreeDecoder();
    // With no shim left, decoding needs a new InitDecoder; a second call here does nothing.
    m_pShim.reset();
    return QZR_OK;
}

namespace {

CEWTarvel2* Handle(void* handle) { return static_cast<CEWTarvel2*>(handle); }

// The caller owns the new object and must hand it back through TARV_EWCloseCodec.
QZRESULT TARV_EWOpenCodec2(void** pHandle)
{
    if (!pHandle)
        return QZR_INVALID_PARAMETER;
    *pHandle = new CEWTarvel2;
    return QZR_OK;
}

QZRESULT TARV_EWCloseCodec(void* handle)
{
    // Deleting a null handle has no effect, so closing one succeeds.
    delete Handle(handle);
    return QZR_OK;
}

uint16_t TARV_EWGetNumberOfFlavors2(void* handle) { return handle ? Handle(handle)->GetNumberOfFlavors2() : 0; }

const void* TARV_EWGetFlavorProperty(void* handle, uint16_t flavor, uint16_t property, uint32_t* pSize)
{
    // The size is cleared too, so a caller that looks only at it sees an empty property.
    if (!handle) {
        if (pSize)
            *pSize = 0;
        return nullptr;
    }
    return Handle(handle)->GetProperty(flavor, property, pSize);
}

QZRESULT TARV_EWSetFlavor(void* handle, uint16_t flavor)
{
    if (!handle)
        return QZR_INVALID_PARAMETER;
    // The decoder is set up from the opaque data: a flavour the table lacks is not selected,
    // but it does not stop the stream.
    Handle(handle)->SetFlavor(flavor);
    return QZR_OK;
}

QZRESULT TARV_EWSetContext(void* handle, IUnknown* pContext)
{
    if (!handle)
        return QZR_INVALID_PARAMETER;
    Handle(handle)->SetContext(pContext);
    return QZR_OK;
}

QZRESULT TARV_EWInitDecoder(void* handle, ewdecoder_init_params* pParams)
{
    return handle ? Handle(handle)->InitDecoder(pParams) : QZR_INVALID_PARAMETER;
}

QZRESULT TARV_EWDecode(void* handle, const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                       uint32_t* pOutBytes, uint32_t ulLossBits)
{
    return handle ? Handle(handle)->Decode(pIn, ulInBytes, pOut, ulOutCapacity, pOutBytes, ulLossBits)
                  : QZR_INVALID_PARAMETER;
}

QZRESULT TARV_EWFlush(void* handle, uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes)
{
    return handle ? Handle(handle)->SetFlush(pOut, ulOutCapacity, pOutBytes) : QZR_INVALID_PARAMETER;
}

// Unlike the decoding calls, a null handle succeeds here, as there is nothing to free.
QZRESULT TARV_EWFreeDecoder(void* handle) { return handle ? Handle(handle)->FreeDecoder() : QZR_OK; }

}  // namespace

const EWCodecEntries& TarvelCodecEntries()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const EWCodecEntries entries = [] {
        EWCodecEntries e;
        e.OpenCodec2 = &TARV_EWOpenCodec2;
        e.CloseCodec = &TARV_EWCloseCodec;
        e.GetNumberOfFlavors2 = &TARV_EWGetNumberOfFlavors2;
        e.GetFlavorProperty = &TARV_EWGetFlavorProperty;
        e.SetFlavor = &TARV_EWSetFlavor;
        e.InitDecoder = &TARV_EWInitDecoder;
        e.Decode = &TARV_EWDecode;
        e.Flush = &TARV_EWFlush;
        e.FreeDecoder = &TARV_EWFreeDecoder;
        e.SetContext = &TARV_EWSetContext;
        return e;
    }();
    return entries;
}
