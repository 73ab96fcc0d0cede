// The flat codec interface: a codec family is a set of free functions taking the opaque handle
// of a codec or of a codec stream first. Behind the handles are reference-counted codec and
// stream objects asked for interfaces by number. Decoded pictures go to a data callback in
// buffers of the caller's output allocator.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_records.h"
#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/qz_result.h"

// Interface numbers of codec and stream objects.
inline constexpr uint32_t kQJUnknownInterface = 0;
inline constexpr uint32_t kQJCodecInterface = 1;
inline constexpr uint32_t kQJStreamInterface = 2;

// A stream format that the codec does not take, or a stream that cannot be made.
inline constexpr QZRESULT QZR_QJ_FORMAT_MISMATCH = static_cast<QZRESULT>(0x80040267u);

// Called once per decoded picture, on the thread of QJStream_Input; the record is freed when
// the call returns, the picture memory belongs to the callee.
using QJDataCallback = long (*)(void* userData, void* stream, QZCODEC_DATA* picture);
using QJMediaFormatCallback = void (*)(void* userData, QZ_MOF* format);

// Stream properties.
inline constexpr uint32_t QJ_PROP_POST_FILTER = 0x10007;
inline constexpr uint32_t QJ_PROP_UPSAMPLING = 0x10009;
inline constexpr uint32_t QJ_PROP_DECODER_MESSAGE_3 = 0x1000a;
inline constexpr uint32_t QJ_PROP_QUEUE_STATUS = 0x1001a;
inline constexpr uint32_t QJ_PROP_QUEUE_STATUS_EX = 0x1001c;
inline constexpr uint32_t QJ_PROP_RESEQUENCE = 0x1001d;
inline constexpr uint32_t QJ_PROP_B_DECODING = 0x1001e;
inline constexpr uint32_t QJ_PROP_ATTACH_SIZE = 0x1002b;
inline constexpr uint32_t QJ_PROP_CODEC_VERSION = 0x1002e;
inline constexpr uint32_t QJ_PROP_DATA_CALLBACK = 0x1002f;
inline constexpr uint32_t QJ_PROP_DECODER_ENTRIES = 0x10030;
inline constexpr uint32_t QJ_PROP_INTERNAL_FRAME_COUNT = 0x10035;
inline constexpr uint32_t QJ_PROP_NO_CPU_STEP_1 = 0x10036;
inline constexpr uint32_t QJ_PROP_NO_CPU_STEP_2 = 0x10037;
inline constexpr uint32_t QJ_PROP_DECODER_MESSAGE_48 = 0x10038;
inline constexpr uint32_t QJ_PROP_AUTO_CPU_SCALABILITY = 0x1003c;
inline constexpr uint32_t QJ_PROP_LATENCY_MODE = 0x1003d;

class IQJCodecObject : public IQZUnknown {
public:
    virtual QZRESULT QJCodec_Close() = 0;
    virtual QZRESULT QJCodec_GetUIName(char* buffer) = 0;
    virtual QZRESULT QJCodec_GetVersion(uint32_t* version) = 0;
    virtual QZRESULT QJCodec_QueryMediaFormat(QZ_MOF* in, QZ_MOF* out, uint16_t direction) = 0;
    virtual QZRESULT QJCodec_PreferredMediaFormat(QZ_MOF* in, QZ_MOF* out, uint16_t direction) = 0;
    virtual QZRESULT QJCodec_GetMediaFormats(uint16_t direction, QJMediaFormatCallback callback, void* userData) = 0;
    virtual QZRESULT QJCodec_StreamOpen(void** stream, QZCODEC_INIT* init) = 0;
    virtual QZRESULT QJCodec_Input(QZCODEC_DATA* data) = 0;
    virtual IQZUnknown* QJCodec_GetIQJUnknown() = 0;

protected:
    ~IQJCodecObject() = default;
};

class IQJStreamObject : public IQZUnknown {
public:
    virtual QZRESULT QZStream_Init(QZCODEC_INIT* init) = 0;
    virtual QZRESULT QJStream_SetDataCallback(void* userData, IQZ20MemoryAllocator* outputAllocator,
                                              QJDataCallback callback) = 0;
    virtual QZRESULT QJStream_GetStreamHeaderSize(uint32_t* size) = 0;
    virtual QZRESULT QJStream_GetStreamHeader(QZ_MOF* out) = 0;
    virtual QZRESULT QJStream_Close() = 0;
    virtual QZRESULT QJStream_Input(void* unused, QZCODEC_DATA* data) = 0;
    virtual QZRESULT QJStream_SetOutputPacketSize(uint32_t preferred, uint32_t maximum, uint32_t* out) = 0;
    virtual QZRESULT QJStream_GetInputBufferSize(uint32_t* size) = 0;
    virtual QZRESULT QJStream_SetProperty(uint32_t id, void* value) = 0;
    virtual QZRESULT QJStream_GetProperty(uint32_t id, void* out) = 0;
    virtual QZRESULT QJStream_OpenSettingsBox(void* parent) = 0;
    virtual IQZUnknown* QJStream_GetIQJUnknown() = 0;

protected:
    ~IQJStreamObject() = default;
};

// One codec family's entry set, as the codec library table binds it.
struct QZCodecEntrySet {
    QZRESULT (*codecOpen)(uint32_t tag, void** codec);
    QZRESULT (*codecClose)(void* codec);
    QZRESULT (*streamOpen)(void* codec, void** stream, QZCODEC_INIT* init);
    QZRESULT (*streamClose)(void* stream);
    QZRESULT (*setDataCallback)(void* stream, void* userData, void* outputAllocator, QJDataCallback callback);
    QZRESULT (*getStreamHeaderSize)(void* stream, uint32_t* size);
    QZRESULT (*getStreamHeader)(void* stream, QZ_MOF* out);
    QZRESULT (*streamInput)(void* stream, void* unused, QZCODEC_DATA* data);
    QZRESULT (*setOutputPacketSize)(void* stream, uint32_t preferred, uint32_t maximum, uint32_t* out);
    QZRESULT (*getInputBufferSize)(void* stream, uint32_t* size);
    QZRESULT (*getProperty)(void* stream, uint32_t id, void* out);
    QZRESULT (*setProperty)(void* stream, uint32_t id, void* value);
    QZRESULT (*postProcess)(void* stream, QZCODEC_DATA* data, uint32_t, unsigned char*, uint32_t, long, uint32_t,
                            uint32_t, uint32_t, uint32_t);
    QZRESULT (*releaseFrame)(void* stream, QZCODEC_DATA* data);
    IQZUnknown* (*streamGetIQJUnknown)(void* stream);
    QZRESULT (*getUIName)(void* codec, char* buffer);
    IQZUnknown* (*codecGetIQJUnknown)(void* codec);
    QZRESULT (*queryMediaFormat)(void* codec, QZ_MOF* in, QZ_MOF* out, uint16_t direction);
};
