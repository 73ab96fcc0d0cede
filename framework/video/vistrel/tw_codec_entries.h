// The plain-function entry sets of the TW30 and TW40 families: each forwards to one operation
// of the codec or stream object behind the handle.
#pragma once

#include "framework/codecs/interface/codec_interface.h"

#define TW_DECLARE_CODEC_ENTRIES(P)                                                                                \
    QZRESULT P##_QJCodec_Open(uint32_t tag, void** codec);                                                         \
    QZRESULT P##_QJCodec_Close(void* codec);                                                                       \
    QZRESULT P##_QJCodec_GetUIName(void* codec, char* buffer);                                                     \
    QZRESULT P##_QJCodec_QueryMediaFormat(void* codec, QZ_MOF* in, QZ_MOF* out, uint16_t direction);              \
    QZRESULT P##_QJCodec_StreamOpen(void* codec, void** stream, QZCODEC_INIT* init);                               \
    QZRESULT P##_QJCodec_Input(void* codec, QZCODEC_DATA* data);                                                   \
    IQZUnknown* P##_QJCodec_GetIQJUnknown(void* codec);                                                            \
    QZRESULT P##_QJStream_SetDataCallback(void* stream, void* userData, void* allocator, QJDataCallback callback); \
    QZRESULT P##_QJStream_SetProperty(void* stream, uint32_t id, void* value);                                     \
    QZRESULT P##_QJStream_GetProperty(void* stream, uint32_t id, void* out);                                       \
    QZRESULT P##_QJStream_Close(void* stream);                                                                     \
    QZRESULT P##_QJStream_GetStreamHeaderSize(void* stream, uint32_t* size);                                       \
    QZRESULT P##_QJStream_GetStreamHeader(void* stream, QZ_MOF* out);                                              \
    QZRESULT P##_QJStream_Input(void* stream, void* unused, QZCODEC_DATA* data);                                   \
    QZRESULT P##_QJStream_SetOutputPacketSize(void* stream, uint32_t preferred, uint32_t maximum, uint32_t* out);  \
    QZRESULT P##_QJStream_GetInputBufferSize(void* stream, uint32_t* size);                                        \
    IQZUnknown* P##_QJStream_GetIQJUnknown(void* stream);                                                          \
    extern const QZCodecEntrySet k##P##CodecEntries;

TW_DECLARE_CODEC_ENTRIES(TW30)
TW_DECLARE_CODEC_ENTRIES(TW40)

#undef TW_DECLARE_CODEC_ENTRIES
