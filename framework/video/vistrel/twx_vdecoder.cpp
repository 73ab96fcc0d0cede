/*
 * Decodes a Vistrel stream by passing calls to a codec reached through a library table. Init opens
 * library, codec and stream in that order, and the other calls depend on the handles it leaves
 * behind. Coded frames go in through Decode, and pictures come back through OnNewImage, which
 * hands them to the format. Preferences, velocity and key-frame mode become stream properties. A
 * sequence restart is only recorded when it is requested and reaches the codec with the next
 * Decode. Close undoes Init in reverse, and both Init and the destructor run it.
 */
#include "framework/video/vistrel/twx_vdecoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_log.h"
#include "framework/video/video_statistics.h"
#include "framework/video/vistrel/twx_video_format.h"
#include "framework/video/vistrel/twx_video_renderer.h"

namespace {

constexpr uint32_t kLogCategoryTWXV = 0x54575856;  // "TWXV"

// Writes the tag's highest byte first, so 0x54575856 gives "TWXV". The array reference fixes the
// size at five: four characters and the terminating zero.
void FourCCText(uint32_t tag, char (&text)[5])
{
    text[0] = char(tag >> 24);
    text[1] = char(tag >> 16);
    text[2] = char(tag >> 8);
    text[3] = char(tag);
    text[4] = 0;
}

}  // namespace

CTWXVDecoder::~CTWXVDecoder() { Close(); }

// Virtual so that a subclass can supply another library object. The nothrow form turns an
// allocation failure into null, which Init reports as QZR_OUTOFMEMORY. Close deletes the result,
// so it must come from new.
CEWDynamicCodecLibrary* CTWXVDecoder::CreateCodecLibrary()
{
    return new (std::nothrow) CEWDynamicCodecLibrary(context, 0);
}

// Hook that Decode calls just before it feeds a frame. A negative result from an override stops
// that frame and becomes Decode's result.
long CTWXVDecoder::CheckCallback(void* /*pStream*/) { return 0; }

// The codec takes the address of the value, not the value itself. Without an open stream this
// fails and nothing is remembered, so a setting that must survive until opening needs its own
// field, as velocity has.
QZRESULT CTWXVDecoder::SetProperty(uint32_t ulId, uint32_t ulValue)
{
    if (!codecLibrary || !stream)
        return QZR_FAIL;
    return codecLibrary->QJStream_SetProperty(stream, ulId, &ulValue);
}

QZRESULT CTWXVDecoder::GetProperty(uint32_t ulId, uint32_t& ulValue)
{
    if (!codecLibrary || !stream)
        return QZR_FAIL;
    return codecLibrary->QJStream_GetProperty(stream, ulId, &ulValue);
}

// On failure the references and handles taken so far stay in place until the next Close, Init or
// destruction.
QZRESULT CTWXVDecoder::Init(IUnknown* pContext, CTWXVideoFormat* pFormat, void* /*pSize*/,
                            IQZ20MemoryAllocator* pInput, IQZ20MemoryAllocator* pOutput)
{
    // Releases whatever an earlier Init left, so the decoder can be initialised again without
    // leaking it. This happens even when the parameters are then refused.
    Close();
    if (!pContext || !pFormat || !pInput || !pOutput)
        return QZR_INVALID_PARAMETER;
    context = QZHeld(pContext);
    // No reference is taken on the format, unlike the context and the allocators, so it must
    // outlive its use here.
    format = pFormat;
    inputAllocator = pInput;
    inputAllocator->AddRef();
    outputAllocator = pOutput;
    outputAllocator->AddRef();

    const uint8_t* header = format->GetBitstreamHeader();
    if (!header || format->GetBitstreamHeaderSize() < 12)
        return QZR_FAIL;
    QZ_MOF coded{};
    memcpy(&coded, header, sizeof coded);
    codecTag = coded.subTag;

    codecLibrary = CreateCodecLibrary();
    if (!codecLibrary)
        return QZR_OUTOFMEMORY;
    QZRESULT res = codecLibrary->LoadCodecLib(codecTag, nullptr);
    if (QZ_SUCCEEDED(res))
        res = codecLibrary->QJCodec_Open(codecTag, &codec);
    if (QZ_SUCCEEDED(res))
        res = OpenStream(reinterpret_cast<QZ_MOF*>(const_cast<uint8_t*>(header)));
    else
        res = QZR_REQUEST_UPGRADE;
    // OpenStream reports a refused stream with the same code, so all three failures add the tag's
    // text to the upgrade collection. A failed callback registration keeps its own code and adds
    // nothing.
    if (res == QZR_REQUEST_UPGRADE) {
        char name[5];
        FourCCText(codecTag, name);
        AddToAutoUpgradeCollection(name, context);
    }
    return res;
}

// Runs once the codec is open. The callback is registered before any property is set, and the
// quality settings are applied here because earlier attempts had no stream to receive them.
QZRESULT CTWXVDecoder::OpenStream(QZ_MOF* pCodedFormat)
{
    QZImageFormat request{};
    request.header.length = 26;
    request.header.tag = kQZTagIMGB;
    request.header.subTag = kQZTagYUV2;
    QZCODEC_INIT init;
    init.inputFormat = pCodedFormat;
    init.outputFormat = &request.header;
    init.inputAllocator = inputAllocator;
    init.context = context;
    // A success code without a stream handle counts as a refusal too. The handle is cleared so
    // that Close does not try to close it.
    if (QZ_FAILED(codecLibrary->QJCodec_StreamOpen(codec, &stream, &init)) || !stream) {
        stream = nullptr;
        return QZR_REQUEST_UPGRADE;
    }
    QZRESULT res = codecLibrary->QJStream_SetDataCallback(stream, this, outputAllocator, &CTWXVDecoder::OnNewImage);
    if (QZ_FAILED(res))
        return res;
    SetCodecQuality();
    SetProperty(QJ_PROP_ATTACH_SIZE, 1);
    UpdatePropertyStats(pCodedFormat);
    // Untimed rendering has no playback clock to keep up with, so the codec's automatic CPU
    // scaling is turned off.
    if (format && format->TWXRenderer() && format->TWXRenderer()->IsUntimedRendering())
        SetProperty(QJ_PROP_AUTO_CPU_SCALABILITY, 0);
    return QZR_OK;
}

// The user data is the decoder registered in OpenStream. The time is stored before the format sees
// the picture, and a null picture leaves it unchanged but is still passed on. The format's result
// goes back to the codec.
long CTWXVDecoder::OnNewImage(void* pUserData, void* /*pStream*/, QZCODEC_DATA* pPicture)
{
    auto* self = static_cast<CTWXVDecoder*>(pUserData);
    if (pPicture)
        self->lastDecodedTime = pPicture->timestamp;
    return self->format ? self->format->DecodeDone(pPicture) : QZR_OK;
}

QZRESULT CTWXVDecoder::Decode(CMediaPacket* pPacket, uint32_t /*ulIgnored*/)
{
    if (!codecLibrary || !stream || !pPacket || !pPacket->buffer)
        return QZR_FAIL;
    // The restart must reach the stream before the frame that begins the new sequence. The last
    // decoded time moves along with it, so the status words below don't report a time from before
    // the restart.
    if (resequencePending) {
        SetProperty(QJ_PROP_RESEQUENCE, sequenceStart);
        lastDecodedTime = sequenceStart;
        resequencePending = false;
    }
    // Words 5 and 6 stay zero. With no decoded picture waiting, word 2 falls back to the last
    // decoded time, and without a format all seven are zero.
    uint32_t status[7] = {};
    if (format) {
        status[0] = format->DecodedCount();
        status[1] = format->DecodedQueueCapacity();
        CMediaPacket* oldest = format->PeekDecoded();
        status[2] = oldest ? oldest->time : lastDecodedTime;
        status[3] = lastDecodedTime;
        CTWXVideoRenderer* renderer = format->TWXRenderer();
        status[4] = renderer ? uint32_t(-renderer->ComputeTimeAhead(0, 0, nullptr)) : 0;
    }
    codecLibrary->QJStream_SetProperty(stream, QJ_PROP_QUEUE_STATUS, status);
    codecLibrary->QJStream_SetProperty(stream, QJ_PROP_QUEUE_STATUS_EX, status);
    // Checked before the input call, so a stopped frame still has its coded data attached to its
    // record.
    const long check = CheckCallback(stream);
    if (check < 0)
        return QZRESULT(check);
    auto* record = static_cast<QZCODEC_DATA*>(pPacket->buffer);
    const QZRESULT res = codecLibrary->QJStream_Input(stream, nullptr, record);
    // The stream gave the coded memory back to the input allocator itself.
    record->data = nullptr;
    return res;
}

// The returned block belongs to the decoder: the caller must not free it, and it is valid until
// the next GetImageInfo or Close. The previous block goes first, even if this call then fails.
QZRESULT CTWXVDecoder::GetImageInfo(QZ_MOF*& pFormat)
{
    pFormat = nullptr;
    free(imageFormat);
    imageFormat = nullptr;
    if (!codecLibrary || !stream)
        return QZR_FAIL;
    uint32_t size = 0;
    QZRESULT res = codecLibrary->QJStream_GetStreamHeaderSize(stream, &size);
    if (QZ_FAILED(res))
        return res;
    if (size < 12)
        return QZR_FAIL;
    // Rounds up to a multiple of four with at least one zeroed byte to spare: 13 bytes become 16,
    // and 16 become 20.
    auto* block = static_cast<QZ_MOF*>(calloc(1, (size_t(size) + 4) & ~size_t(3)));
    if (!block)
        return QZR_FAIL;
    res = codecLibrary->QJStream_GetStreamHeader(stream, block);
    if (QZ_FAILED(res)) {
        free(block);
        return res;
    }
    imageFormat = block;
    pFormat = imageFormat;
    return QZR_OK;
}

// Fails while the quality preference is 3 or lower, because SetCodecQuality then leaves
// postProcessing off.
QZRESULT CTWXVDecoder::PostProcess(QZCODEC_DATA* pPicture, uint32_t ulDisplayTime, uint8_t* pDest, uint32_t ulPitch,
                                   int32_t lColorId, uint32_t ulLeft, uint32_t ulTop, uint32_t ulWidth,
                                   uint32_t ulHeight)
{
    if (!postProcessing || !codecLibrary)
        return QZR_FAIL;
    return codecLibrary->QJStream_PostProcess(stream, pPicture, ulDisplayTime, pDest, ulPitch, lColorId, ulLeft,
                                              ulTop, ulWidth, ulHeight);
}

void CTWXVDecoder::FreeFrame(QZCODEC_DATA* pPicture)
{
    if (codecLibrary)
        codecLibrary->QJStream_ReleaseFrame(stream, pPicture);
}

// Only records the request. Several calls before the next Decode collapse into one restart at the
// last time given.
void CTWXVDecoder::ResetSequence(uint32_t ulTime)
{
    sequenceStart = ulTime;
    resequencePending = true;
}

QZRESULT CTWXVDecoder::SetVelocity(int32_t lVelocity)
{
    // Kept in a field, which Close leaves alone, so a velocity set before the stream exists takes
    // effect when OpenStream applies the quality.
    velocity = lVelocity;
    SetCodecQuality();
    return QZR_OK;
}

QZRESULT CTWXVDecoder::SetCPUScalability(bool bOn)
{
    if (!codecLibrary || !stream)
        return QZR_FAIL;
    return SetProperty(QJ_PROP_AUTO_CPU_SCALABILITY, bOn ? 1 : 0);
}

// Quality is 4 unless the preference says otherwise. With 2, post filter and upsampling are off,
// step 1 is 0, step 2 is 1 and B decoding stays on; only 0 turns B decoding off.
void CTWXVDecoder::SetCodecQuality()
{
    uint16_t quality = 4;
    if (format && format->TWXRenderer())
        ReadPrefUINT16(format->TWXRenderer()->Preferences(), "Quality", quality);
    postProcessing = quality > 3;
    SetProperty(QJ_PROP_POST_FILTER, postProcessing ? 1 : 0);
    // Upsampling also needs a speed of at most 100 in either direction, so -100 keeps it and 200
    // drops it.
    SetProperty(QJ_PROP_UPSAMPLING, quality > 3 && std::abs(velocity) <= 100 ? 1 : 0);
    SetProperty(QJ_PROP_NO_CPU_STEP_1, quality < 2 ? 1 : 0);
    SetProperty(QJ_PROP_NO_CPU_STEP_2, quality < 3 ? 1 : 0);
    SetProperty(QJ_PROP_B_DECODING, quality != 0 ? 1 : 0);
}

// Moves one way only: once distributed, later calls just publish the mode again.
QZRESULT CTWXVDecoder::SetMode(bool bDistributedWanted)
{
    if (!format)
        return QZR_FAIL;
    CTWXVideoRenderer* renderer = format->TWXRenderer();
    if (monolithic) {
        bool monolithicPreference = false;
        // A preference that can be read overrides the caller's wish in both directions: "1" keeps
        // monolithic decoding, "0" asks for distributed.
        if (renderer &&
            QZ_SUCCEEDED(ReadPrefBOOL(renderer->Preferences(), "VideoBoost\\MonolithicCodec", monolithicPreference)))
            bDistributedWanted = !monolithicPreference;
        // The mode changes only if the stream accepts the frame count, the decoded queue's
        // capacity plus four. A refusal leaves decoding monolithic and is not an error.
        if (bDistributedWanted &&
            QZ_SUCCEEDED(SetProperty(QJ_PROP_INTERNAL_FRAME_COUNT, format->DecodedQueueCapacity() + 4)))
            monolithic = false;
    }
    if (renderer)
        renderer->SetStatisticText(VIDEO_STAT_DECODER_MODE, monolithic ? "Monolithic" : "Distributed");
    return QZR_OK;
}

QZRESULT CTWXVDecoder::SetKeyFrameMode(bool bOn)
{
    // Repeating the current mode must not trigger another resequence.
    if (bOn == keyFrameMode)
        return QZR_OK;
    if (bOn) {
        uint32_t latency = 0;
        // Latency mode is suspended only if the codec reports it on, and the flag remembers that,
        // so leaving key-frame mode doesn't enable a mode that was off before. Both switches
        // resequence from the sequenceStart already stored.
        if (QZ_SUCCEEDED(GetProperty(QJ_PROP_LATENCY_MODE, latency)) && latency) {
            latencyModeSuspended = true;
            SetProperty(QJ_PROP_LATENCY_MODE, 0);
            resequencePending = true;
        }
    } else if (latencyModeSuspended) {
        SetProperty(QJ_PROP_LATENCY_MODE, 1);
        resequencePending = true;
        latencyModeSuspended = false;
    }
    keyFrameMode = bOn;
    return QZR_OK;
}

QZRESULT CTWXVDecoder::UpdateStatistics(CTWXVideoRenderer* pRenderer)
{
    if (!codecLibrary || !pRenderer)
        return QZR_FAIL;
    uint32_t postFilter = 0;
    if (QZ_FAILED(GetProperty(QJ_PROP_POST_FILTER, postFilter)))
        postFilter = 0;
    pRenderer->SetStatisticNumber(VIDEO_STAT_POST_FILTER, int32_t(postFilter));
    return QZR_OK;
}

void CTWXVDecoder::UpdatePropertyStats(QZ_MOF* pFormat)
{
    CTWXVideoRenderer* renderer = format ? format->TWXRenderer() : nullptr;
    char name[42] = {};
    uint32_t version = 0;
    if (format) {
        // The name buffer holds 42 bytes: a longer answer is cut to its first 41 characters.
        char answer[256] = {};
        if (QZ_SUCCEEDED(codecLibrary->QJCodec_GetUIName(codec, answer)))
            snprintf(name, sizeof name, "%s", answer);
        if (QZ_FAILED(GetProperty(QJ_PROP_CODEC_VERSION, version)))
            version = 0;
    }
    // The top four bits are the major version and the next eight the minor: 0xA0100000 gives 10.1.
    const uint32_t major = version >> 28;
    const uint32_t minor = (version >> 20) & 0xFF;
    // A codec that names itself "Vistrel 9" but reports major version 10 is published as "Vistrel
    // 10".
    if (strcmp(name, "Vistrel 9") == 0 && major == 10)
        snprintf(name, sizeof name, "%s", "Vistrel 10");
    if (!renderer || !pFormat)
        return;
    renderer->SetStatisticText(VIDEO_STAT_CODEC_NAME, name);
    char text[32];
    snprintf(text, sizeof text, "%u.%u", major, minor);
    renderer->SetStatisticText(VIDEO_STAT_CODEC_VERSION, text);
    char fourcc[5];
    FourCCText(pFormat->subTag, fourcc);
    renderer->SetStatisticText(VIDEO_STAT_CODEC_FOURCC, fourcc);
    // The length check guards the cast to QZVideoFormat below; a shorter or different header
    // publishes no frame rate.
    if (pFormat->tag != kQZTagVIDO || pFormat->length < sizeof(QZVideoFormat))
        return;
    IQZValues* header = renderer->StreamHeader();
    uint32_t preroll = 0;
    if (header)
        header->GetPropertyULONG32("Preroll", preroll);
    // At least one frame must fit in the preroll: 3000 ms gives about 0.33 frames per second.
    // Without a preroll the limit is 0.1.
    const float minimumRate = preroll ? 1000.0f / float(preroll) : 0.1f;
    // The rate is 16.16 fixed point, so 15 << 16 becomes 15.0.
    const float frameRate = float(reinterpret_cast<QZVideoFormat*>(pFormat)->framesPerSecond) / 65536.0f;
    if (frameRate < minimumRate) {
        SetProperty(QJ_PROP_LATENCY_MODE, 0);
        QZLog2(kLogCategoryTWXV,
               "CTWXVDecoder::UpdatePropertyStats Turning Latency Mode off for FrameRate=%f less than Minimum "
               "Frame Rate=%f",
               double(frameRate), double(minimumRate));
    }
    snprintf(text, sizeof text, "%.1f", double(frameRate));
    renderer->SetStatisticText(VIDEO_STAT_CODEC_RATE, text);
    // The stored number is the rate times one million: 15.0 gives 15000000.
    if (header)
        header->SetPropertyULONG32("FramesPerMSecond", uint32_t(frameRate * 1000.0f * 1000.0f));
}

// The stream closes before its codec, and both before the library that carries the calls. The
// allocators are released only after the stream that was given them is gone. Every pointer is
// nulled, so a second Close does nothing.
void CTWXVDecoder::Close()
{
    if (codecLibrary) {
        if (stream)
            codecLibrary->QJStream_Close(stream);
        if (codec)
            codecLibrary->QJCodec_Close(codec);
    }
    stream = nullptr;
    codec = nullptr;
    delete codecLibrary;
    codecLibrary = nullptr;
    QZReleaseAndNull(context);
    QZReleaseAndNull(inputAllocator);
    QZReleaseAndNull(outputAllocator);
    free(imageFormat);
    imageFormat = nullptr;
}
