/*
 * Implements the codec object of the two Vistrel families and the functions that create it. One
 * CTWCodec body serves both; the family record it refers to decides which input tag is accepted
 * and which stream class is built. A caller creates the codec by tag, opens streams with
 * QJCodec_StreamOpen, and gives back its reference with QJCodec_Close.
 */
#include "framework/video/vistrel/tw_codec.h"

#include <cstring>
#include <new>

#include "framework/video/vistrel/tw_stream.h"
#include "framework/video/vistrel/yuv_resize.h"

const TWFamily kTW30Family = {kQZTagTW30, "Vistrel 8", VistrelBuild::kClass, 0x30000002, {2, 2}, 0x18, 0x20, true};
const TWFamily kTW40Family = {kQZTagTW40, "Vistrel 9", VistrelBuild::kProcedural, 0x40000000, {3, 4}, 0x60, 0x80,
                              false};

QZRESULT CTWCodec::QueryInterface(uint32_t number, void** out)
{
    if (!out) {
        return QZR_POINTER;
    }
    // Both numbers answer with the IQJCodecObject pointer, the type QJCodec_GetIQJUnknown casts
    // back to.
    if (number == kQJUnknownInterface || number == kQJCodecInterface) {
        *out = static_cast<IQJCodecObject*>(this);
        AddRef();
        return QZR_OK;
    }
    *out = nullptr;
    return QZR_NUMBERED_NOINTERFACE;
}

QZRESULT CTWCodec::QJCodec_Close()
{
    Release();
    return QZR_OK;
}

QZRESULT CTWCodec::QJCodec_GetUIName(char* buffer)
{
    if (!buffer) {
        return QZR_POINTER;
    }
    std::strcpy(buffer, m_family.name);
    return QZR_OK;
}

QZRESULT CTWCodec::QJCodec_GetVersion(uint32_t* version)
{
    if (!version) {
        return QZR_POINTER;
    }
    *version = 0x20000000;
    return QZR_OK;
}

QZRESULT CTWCodec::QJCodec_StreamOpen(void** out, QZCODEC_INIT* init)
{
    if (!out) {
        return QZR_POINTER;
    }
    *out = nullptr;
    if (!init || !init->inputFormat || !init->outputFormat) {
        return QZR_QJ_FORMAT_MISMATCH;
    }
    const QZ_MOF& in = *init->inputFormat;
    const QZ_MOF& picture = *init->outputFormat;
    if (in.tag != kQZTagVIDO || in.subTag != m_family.tag ||
        (picture.tag != kQZTagIMGB && picture.tag != kQZTagIMAG) || picture.subTag != kQZTagYUV2) {
        return QZR_QJ_FORMAT_MISMATCH;
    }
    // The two stream classes are siblings, so one branch is cast to the base to give the
    // conditional a common type.
    CDecodeTWStream* stream = m_family.tw30 ? static_cast<CDecodeTWStream*>(new (std::nothrow) CDecodeTW30Stream(this))
                                            : new (std::nothrow) CDecodeTW40Stream(this);
    if (!stream) {
        return QZR_QJ_FORMAT_MISMATCH;
    }
    void* handle = nullptr;
    // This reference is the one the caller ends up owning; if QZStream_Init fails, Release gives
    // it back and *out stays null.
    stream->QueryInterface(kQJStreamInterface, &handle);
    const QZRESULT result = stream->QZStream_Init(init);
    if (QZ_FAILED(result)) {
        stream->Release();
        return result;
    }
    *out = handle;
    return QZR_OK;
}

IQZUnknown* CTWCodec::QJCodec_GetIQJUnknown()
{
    // The query adds a reference, which passes to the caller.
    void* out = nullptr;
    QueryInterface(kQJUnknownInterface, &out);
    return static_cast<IQJCodecObject*>(out);
}

int CTWCodec::QZCodec_ResizeYUV420(const unsigned char* src, unsigned char* dst, uint32_t srcWidth, uint32_t srcHeight,
                                   uint32_t dstWidth, uint32_t dstHeight, uint32_t flag)
{
    // The leading :: reaches the free function, which the method's own name would hide. Calls on
    // one codec share m_resizeScratch.
    return ::QZCodec_ResizeYUV420(src, dst, srcWidth, srcHeight, dstWidth, dstHeight, flag, m_resizeScratch);
}

namespace {

QZRESULT CreateFamilyInstance(const TWFamily& family, uint32_t tag, void** out)
{
    if (!out) {
        return QZR_POINTER;
    }
    *out = nullptr;
    if (tag != family.tag) {
        return QZR_FAIL;
    }
    CTWCodec* codec = family.tw30 ? static_cast<CTWCodec*>(new (std::nothrow) CTW30Codec)
                                  : new (std::nothrow) CTW40Codec;
    if (!codec) {
        return QZR_FAIL;
    }
    // The query takes a reference on the new codec for the caller. A tag of the other family was
    // refused above, with *out null.
    return codec->QueryInterface(kQJCodecInterface, out);
}

}  // namespace

QZRESULT TW30CreateInstance(IQZUnknown*, uint32_t tag, void** out) { return CreateFamilyInstance(kTW30Family, tag, out); }

QZRESULT TW40CreateInstance(IQZUnknown*, uint32_t tag, void** out) { return CreateFamilyInstance(kTW40Family, tag, out); }
