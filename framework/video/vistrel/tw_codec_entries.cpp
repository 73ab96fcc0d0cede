#include "framework/video/vistrel/tw_codec_entries.h"

#include "framework/video/vistrel/tw_codec.h"

namespace {

IQJCodecObject* Codec(void* handle) { return static_cast<IQJCodecObject*>(handle); }
IQJStreamObject* Stream(void* handle) { return static_cast<IQJStreamObject*>(handle); }

}  // namespace

// Null handles are refused rather than followed.
#define TW_DEFINE_CODEC_ENTRIES(P)                                                                                   \
    QZRESULT P##_QJCodec_Open(uint32_t tag, void** codec) { return P##CreateInstance(nullptr, tag, codec); }         \
    QZRESULT P##_QJCodec_Close(void* codec) { return codec ? Codec(codec)->QJCodec_Close() : QZR_POINTER; }         \
    QZRESULT P##_QJCodec_GetUIName(void* codec, char* buffer)                                                        \
    {                                                                                                                \
        return codec ? Codec(codec)->QJCodec_GetUIName(buffer) : QZR_POINTER;                                        \
    }                                                                                                                \
    QZRESULT P##_QJCodec_QueryMediaFormat(void* codec, QZ_MOF* in, QZ_MOF* out, uint16_t direction)                 \
    {                                                                                                                \
        return codec ? Codec(codec)->QJCodec_QueryMediaFormat(in, out, direction) : QZR_UNEXPECTED;                  \
    }                                                                                                                \
    QZRESULT P##_QJCodec_StreamOpen(void* codec, void** stream, QZCODEC_INIT* init)                                  \
    {                                                                                                                \
        return codec ? Codec(codec)->QJCodec_StreamOpen(stream, init) : QZR_POINTER;                                 \
    }                                                                                                                \
    QZRESULT P##_QJCodec_Input(void* codec, QZCODEC_DATA* data)                                                      \
    {                                                                                                                \
        return codec ? Codec(codec)->QJCodec_Input(data) : QZR_POINTER;                                              \
    }                                                                                                                \
    IQZUnknown* P##_QJCodec_GetIQJUnknown(void* codec) { return codec ? Codec(codec)->QJCodec_GetIQJUnknown() : nullptr; } \
    QZRESULT P##_QJStream_SetDataCallback(void* stream, void* userData, void* allocator, QJDataCallback callback)    \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_SetDataCallback(                                                    \
                            userData, static_cast<IQZ20MemoryAllocator*>(allocator), callback)                       \
                      : QZR_POINTER;                                                                                 \
    }                                                                                                                \
    QZRESULT P##_QJStream_SetProperty(void* stream, uint32_t id, void* value)                                        \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_SetProperty(id, value) : QZR_POINTER;                               \
    }                                                                                                                \
    QZRESULT P##_QJStream_GetProperty(void* stream, uint32_t id, void* out)                                          \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_GetProperty(id, out) : QZR_POINTER;                                 \
    }                                                                                                                \
    QZRESULT P##_QJStream_Close(void* stream) { return stream ? Stream(stream)->QJStream_Close() : QZR_POINTER; }   \
    QZRESULT P##_QJStream_GetStreamHeaderSize(void* stream, uint32_t* size)                                          \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_GetStreamHeaderSize(size) : QZR_POINTER;                            \
    }                                                                                                                \
    QZRESULT P##_QJStream_GetStreamHeader(void* stream, QZ_MOF* out)                                                 \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_GetStreamHeader(out) : QZR_POINTER;                                 \
    }                                                                                                                \
    QZRESULT P##_QJStream_Input(void* stream, void* unused, QZCODEC_DATA* data)                                      \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_Input(unused, data) : QZR_POINTER;                                  \
    }                                                                                                                \
    QZRESULT P##_QJStream_SetOutputPacketSize(void* stream, uint32_t preferred, uint32_t maximum, uint32_t* out)     \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_SetOutputPacketSize(preferred, maximum, out) : QZR_POINTER;         \
    }                                                                                                                \
    QZRESULT P##_QJStream_GetInputBufferSize(void* stream, uint32_t* size)                                           \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_GetInputBufferSize(size) : QZR_POINTER;                             \
    }                                                                                                                \
    IQZUnknown* P##_QJStream_GetIQJUnknown(void* stream)                                                             \
    {                                                                                                                \
        return stream ? Stream(stream)->QJStream_GetIQJUnknown() : nullptr;                                          \
    }                                                                                                                \
    const QZCodecEntrySet k##P##CodecEntries = {                                                                     \
        P##_QJCodec_Open,                                                                                            \
        P##_QJCodec_Close,                                                                                           \
        P##_QJCodec_StreamOpen,                                                                                      \
        P##_QJStream_Close,                                                                                          \
        P##_QJStream_SetDataCallback,                                                                                \
        P##_QJStream_GetStreamHeaderSize,                                                                            \
        P##_QJStream_GetStreamHeader,                                                                                \
        P##_QJStream_Input,                                                                                          \
        P##_QJStream_SetOutputPacketSize,                                                                            \
        P##_QJStream_GetInputBufferSize,                                                                             \
        P##_QJStream_GetProperty,                                                                                    \
        P##_QJStream_SetProperty,                                                                                    \
        nullptr,                                                                                                     \
        nullptr,                                                                                                     \
        P##_QJStream_GetIQJUnknown,                                                                                  \
        P##_QJCodec_GetUIName,                                                                                       \
        P##_QJCodec_GetIQJUnknown,                                                                                   \
        P##_QJCodec_QueryMediaFormat,                                                                                \
    };

TW_DEFINE_CODEC_ENTRIES(TW30)
TW_DEFINE_CODEC_ENTRIES(TW40)

#undef TW_DEFINE_CODEC_ENTRIES
