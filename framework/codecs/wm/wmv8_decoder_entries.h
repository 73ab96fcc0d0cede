// The plain-function entry points of the WMV 8 codec, as the codec library table hands them
// out for the tag "wmv8". There is no codec object (its handle is a constant); a stream handle
// is a CQZWMV8DecoderShim.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_interface.h"

inline void* const kWMV8CodecHandle = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF));

QZRESULT WMV8DECODER_QJCodec_Open(uint32_t ulTag, void** ppCodec);
QZRESULT WMV8DECODER_QJCodec_Close(void* pCodec);
QZRESULT WMV8DECODER_QJCodec_StreamOpen(void* pCodec, void** ppStream, QZCODEC_INIT* pInit);
QZRESULT WMV8DECODER_QJCodec_GetUIName(void* pCodec, char* pszName);
QZRESULT WMV8DECODER_QJCodec_QueryMediaFormat(void* pCodec, QZ_MOF* pIn, QZ_MOF* pOut, uint16_t unDirection);
QZRESULT WMV8DECODER_QJCodec_Input(void* pCodec, QZCODEC_DATA* pData);
QZRESULT WMV8DECODER_QJStream_Close(void* pStream);
QZRESULT WMV8DECODER_QJStream_SetDataCallback(void* pStream, void* pUserData, void* pAllocator,
                                             QJDataCallback pCallback);
QZRESULT WMV8DECODER_QJStream_GetStreamHeaderSize(void* pStream, uint32_t* pulSize);
QZRESULT WMV8DECODER_QJStream_GetStreamHeader(void* pStream, QZ_MOF* pFormat);
QZRESULT WMV8DECODER_QJStream_Input(void* pStream, void* pUnused, QZCODEC_DATA* pData);
QZRESULT WMV8DECODER_QJStream_GetProperty(void* pStream, uint32_t ulId, void* pValue);
QZRESULT WMV8DECODER_QJStream_SetProperty(void* pStream, uint32_t ulId, void* pValue);
QZRESULT WMV8DECODER_QJStream_SetOutputPacketSize(void* pStream, uint32_t ulPreferred, uint32_t ulMaximum,
                                                 uint32_t* pulOut);
QZRESULT WMV8DECODER_QJStream_GetInputBufferSize(void* pStream, uint32_t* pulSize);
IQZUnknown* WMV8DECODER_QJStream_GetIQJUnknown(void* pStream);

// The entry set; the Windows Media renderers put it in the codec library table.
const QZCodecEntrySet& WMV8CodecEntries();
