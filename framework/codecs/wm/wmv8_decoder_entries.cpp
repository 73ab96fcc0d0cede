/*
 * Adapts plain function calls to the virtual methods of the decoder shim and gathers the functions
 * in one table. Opening a codec only hands back a constant, while opening a stream builds and
 * initialises a shim whose pointer becomes the stream handle. The stream calls that do real work
 * refuse a null handle with QZR_FAIL, then cast it back and forward to the shim. A stream handle
 * stays valid until the stream close entry deletes the shim behind it.
 */
#include "framework/codecs/wm/wmv8_decoder_entries.h"

#include "framework/codecs/wm/wmv8_decoder_shim.h"

namespace {

// StreamOpen stores a CQZWMV8DecoderShimBase pointer in the handle, so the cast back from void*
// has to name that same type and not the derived class.
CQZWMV8DecoderShimBase* Shim(void* pStream) { return static_cast<CQZWMV8DecoderShimBase*>(pStream); }

IQZUnknown* NoCodecUnknown(void*) { return nullptr; }

// The initialisers are matched to the members of QZCodecEntrySet by position, so their order must
// follow that struct. The two nullptr slots hold no function and cannot be called.
const QZCodecEntrySet kEntries = {
    WMV8DECODER_QJCodec_Open,
    WMV8DECODER_QJCodec_Close,
    WMV8DECODER_QJCodec_StreamOpen,
    WMV8DECODER_QJStream_Close,
    WMV8DECODER_QJStream_SetDataCallback,
    WMV8DECODER_QJStream_GetStreamHeaderSize,
    WMV8DECODER_QJStream_GetStreamHeader,
    WMV8DECODER_QJStream_Input,
    WMV8DECODER_QJStream_SetOutputPacketSize,
    WMV8DECODER_QJStream_GetInputBufferSize,
    WMV8DECODER_QJStream_GetProperty,
    WMV8DECODER_QJStream_SetProperty,
    nullptr,
    nullptr,
    WMV8DECODER_QJStream_GetIQJUnknown,
    WMV8DECODER_QJCodec_GetUIName,
    NoCodecUnknown,
    WMV8DECODER_QJCodec_QueryMediaFormat,
};

}  // namespace

QZRESULT WMV8DECODER_QJCodec_Open(uint32_t, void** ppCodec)
{
    if (!ppCodec)
        return QZR_FAIL;
    *ppCodec = kWMV8CodecHandle;
    return QZR_OK;
}

// There is nothing to free, as the handle is a constant; the result depends only on whether the
// handle is null.
QZRESULT WMV8DECODER_QJCodec_Close(void* pCodec) { return pCodec ? QZR_OK : QZR_FAIL; }

QZRESULT WMV8DECODER_QJCodec_StreamOpen(void* pCodec, void** ppStream, QZCODEC_INIT* pInit)
{
    if (!pCodec || !ppStream)
        return QZR_FAIL;
    CQZWMV8DecoderShimBase* shim = nullptr;
    QZRESULT res = QZCreateWMVDecoderShim(&shim);
    if (QZ_FAILED(res))
        return res;
    res = shim->Init(pInit);
    // Deleting the shim also drops the references a partly finished Init took, because its
    // destructor runs Close. *ppStream is written only on success, so a failed open leaves the
    // caller's pointer as it was.
    if (QZ_FAILED(res)) {
        delete shim;
        return res;
    }
    *ppStream = shim;
    return res;
}

QZRESULT WMV8DECODER_QJCodec_GetUIName(void*, char*) { return QZR_NOTIMPL; }
QZRESULT WMV8DECODER_QJCodec_QueryMediaFormat(void*, QZ_MOF*, QZ_MOF*, uint16_t) { return QZR_NOTIMPL; }
QZRESULT WMV8DECODER_QJCodec_Input(void*, QZCODEC_DATA*) { return QZR_NOTIMPL; }

QZRESULT WMV8DECODER_QJStream_Close(void* pStream)
{
    if (!pStream)
        return QZR_FAIL;
    Shim(pStream)->Close();
    delete Shim(pStream);
    return QZR_OK;
}

QZRESULT WMV8DECODER_QJStream_SetDataCallback(void* pStream, void* pUserData, void* pAllocator,
                                             QJDataCallback pCallback)
{
    return pStream ? Shim(pStream)->SetDataCallback(pUserData, static_cast<IQZ20MemoryAllocator*>(pAllocator),
                                                    pCallback)
                   : QZR_FAIL;
}

QZRESULT WMV8DECODER_QJStream_GetStreamHeaderSize(void* pStream, uint32_t* pulSize)
{
    return pStream ? Shim(pStream)->GetStreamHeaderSize(pulSize) : QZR_FAIL;
}

QZRESULT WMV8DECODER_QJStream_GetStreamHeader(void* pStream, QZ_MOF* pFormat)
{
    return pStream ? Shim(pStream)->GetStreamHeader(pFormat) : QZR_FAIL;
}

QZRESULT WMV8DECODER_QJStream_Input(void* pStream, void*, QZCODEC_DATA* pData)
{
    return pStream ? Shim(pStream)->Input(pData) : QZR_FAIL;
}

QZRESULT WMV8DECODER_QJStream_GetProperty(void* pStream, uint32_t ulId, void* pValue)
{
    return pStream ? Shim(pStream)->GetProperty(ulId, pValue) : QZR_FAIL;
}

QZRESULT WMV8DECODER_QJStream_SetProperty(void* pStream, uint32_t ulId, void* pValue)
{
    return pStream ? Shim(pStream)->SetProperty(ulId, pValue) : QZR_FAIL;
}

QZRESULT WMV8DECODER_QJStream_SetOutputPacketSize(void*, uint32_t, uint32_t, uint32_t*) { return QZR_NOTIMPL; }
QZRESULT WMV8DECODER_QJStream_GetInputBufferSize(void*, uint32_t*) { return QZR_NOTIMPL; }
IQZUnknown* WMV8DECODER_QJStream_GetIQJUnknown(void*) { return nullptr; }

const QZCodecEntrySet& WMV8CodecEntries() { return kEntries; }
