// CEWDynamicCodecLibrary: the table through which a video decoder reaches a codec family. It
// binds one entry set of the codec interface, chosen by codec tag from a fixed list, and
// forwards every call to the bound entry; with nothing bound the calls fail cleanly.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_interface.h"
#include "framework/runtime/unknown.h"

// The Windows Media video 7/8 entry set, filled by its decoder; while empty its tag is
// answered QZR_UNSUPPORTED_VIDEO.
void SetWMV8CodecEntrySet(const QZCodecEntrySet* entries);

class CEWDynamicCodecLibrary {
public:
    CEWDynamicCodecLibrary(IUnknown* context, int);
    virtual ~CEWDynamicCodecLibrary();
    CEWDynamicCodecLibrary(const CEWDynamicCodecLibrary&) = delete;
    CEWDynamicCodecLibrary& operator=(const CEWDynamicCodecLibrary&) = delete;

    virtual QZRESULT LoadCodecLib(uint32_t tag, const char* name);
    virtual QZRESULT QJCodec_Open(uint32_t tag, void** codec);
    virtual QZRESULT QJCodec_Close(void* codec);
    virtual QZRESULT QJCodec_StreamOpen(void* codec, void** stream, QZCODEC_INIT* init);
    virtual QZRESULT QJStream_Close(void* stream);
    virtual QZRESULT QJStream_SetDataCallback(void* stream, void* userData, void* outputAllocator,
                                              QJDataCallback callback);
    virtual QZRESULT QJStream_GetStreamHeaderSize(void* stream, uint32_t* size);
    virtual QZRESULT QJStream_GetStreamHeader(void* stream, QZ_MOF* out);
    virtual QZRESULT QJStream_Input(void* stream, void* unused, QZCODEC_DATA* data);
    virtual QZRESULT QJStream_SetOutputPacketSize(void* stream, uint32_t preferred, uint32_t maximum, uint32_t* out);
    virtual QZRESULT QJStream_GetInputBufferSize(void* stream, uint32_t* size);
    virtual QZRESULT QJStream_GetProperty(void* stream, uint32_t id, void* out);
    virtual QZRESULT QJStream_SetProperty(void* stream, uint32_t id, void* value);
    virtual QZRESULT QJStream_PostProcess(void* stream, QZCODEC_DATA* data, uint32_t a, unsigned char* b, uint32_t c,
                                          long d, uint32_t e, uint32_t f, uint32_t g, uint32_t h);
    virtual QZRESULT QJStream_ReleaseFrame(void* stream, QZCODEC_DATA* data);
    virtual IQZUnknown* QJStream_GetIQJUnknown(void* stream);
    virtual QZRESULT QJCodec_GetUIName(void* codec, char* buffer);
    virtual QZRESULT DoAutoUpdate(int) { return 0; }
    virtual IQZUnknown* QJCodec_GetIQJUnknown(void* codec);
    virtual QZRESULT QJCodec_QueryMediaFormat(void* codec, QZ_MOF* in, QZ_MOF* out, uint16_t direction);

private:
    IUnknown* m_context;
    QZCodecEntrySet m_entries{};
};
