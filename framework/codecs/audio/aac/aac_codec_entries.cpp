// The "ewac" entry set over CAACDec, and the lossless codec's create entry.
#include <new>

#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "framework/codecs/audio/lossless_audio_decoder.h"

namespace {

// The handle is the IQZAudioDecoder pointer that QueryInterface stored, so the way back goes
// through that type first; casting the void pointer straight to CAACDec would skip any base-class
// offset. A null handle stays null for the callers to test.
CAACDec* decoderOf(void* handle)
{
    return handle ? static_cast<CAACDec*>(static_cast<IQZAudioDecoder*>(handle)) : nullptr;
}

QZRESULT EWAC_EWOpenCodec2(void** pHandle)
{
    if (!pHandle)
        return QZR_FAIL;
    auto* decoder = new (std::nothrow) CAACDec;
    if (!decoder)
        return QZR_FAIL;
    // The reference this takes belongs to the handle until EWAC_EWCloseCodec releases it.
    return decoder->QueryInterface(IID_IQZAudioDecoder, pHandle);
}

QZRESULT EWAC_EWCloseCodec(void* handle)
{
    if (CAACDec* decoder = decoderOf(handle))
        decoder->Release();
    return QZR_OK;
}

const void* EWAC_EWGetFlavorProperty(void* handle, uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
{
    // Stays 0 with a null handle, so the caller gets a null value together with a defined size.
    uint32_t size = 0;
    CAACDec* decoder = decoderOf(handle);
    const void* value = decoder ? decoder->GetFlavorProperty(unFlavor, unProperty, size) : nullptr;
    if (pSize)
        *pSize = size;
    return value;
}

QZRESULT EWAC_EWInitDecoder(void* handle, ewdecoder_init_params* pParams)
{
    CAACDec* decoder = decoderOf(handle);
    return decoder ? decoder->_EWInitDecoder(pParams) : QZR_FAIL;
}

QZRESULT EWAC_EWDecode(void* handle, const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                       uint32_t* pOutBytes, uint32_t ulLossBits)
{
    CAACDec* decoder = decoderOf(handle);
    // pOutBytes is dereferenced for the call below, so null must be refused here.
    if (!decoder || !pOutBytes)
        return QZR_FAIL;
    return decoder->_EWDecode(pIn, ulInBytes, pOut, ulOutCapacity, *pOutBytes, ulLossBits);
}

QZRESULT EWAC_EWFlush(void* handle, uint8_t*, uint32_t, uint32_t* pOutBytes)
{
    CAACDec* decoder = decoderOf(handle);
    if (!decoder)
        return QZR_FAIL;
    // Flushing only resets the decoder and writes no samples, so the count is 0.
    if (pOutBytes)
        *pOutBytes = 0;
    return decoder->Reset();
}

QZRESULT EWAC_EWFreeDecoder(void* handle)
{
    // Frees nothing; the decoder lives on until EWAC_EWCloseCodec.
    return handle ? QZR_OK : QZR_FAIL;
}

}  // namespace

const EWCodecEntries& EWACCodecEntries()
{
    // Filled once, on the first call; later calls return the same object.
    static const EWCodecEntries entries = [] {
        EWCodecEntries e;
        e.OpenCodec2 = EWAC_EWOpenCodec2;
        e.CloseCodec = EWAC_EWCloseCodec;
        e.GetFlavorProperty = EWAC_EWGetFlavorProperty;
        e.InitDecoder = EWAC_EWInitDecoder;
        e.Decode = EWAC_EWDecode;
        e.Flush = EWAC_EWFlush;
        e.FreeDecoder = EWAC_EWFreeDecoder;
        return e;
    }();
    return entries;
}

QZRESULT EWLF_EWCreateDecoderInstance(const GUID& iid, void** out)
{
    CLSDDec* decoder = nullptr;
    const QZRESULT created = CLSDDec::CreateObject(&decoder);
    if (QZ_FAILED(created))
        return created;
    // On success the caller owns the reference taken here, and this function keeps none.
    const QZRESULT result = decoder->QueryInterface(iid, out);
    if (QZ_FAILED(result)) {
        // Nobody holds the new object: take and drop one reference to free it.
        decoder->AddRef();
        decoder->Release();
    }
    return result;
}
