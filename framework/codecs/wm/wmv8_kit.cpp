/*
 * Lets a caller decode WMV and MPEG-4 family video through FFmpeg behind a table of function
 * pointers. The wrappers at the end look up the current table on each call, which by default leads
 * to the functions in the unnamed namespace. Init opens a decoder, each decode call pulls one
 * payload through the data callback and queues the pictures that come out, and each output call
 * takes one picture from the front of that queue. Reset empties the queue but keeps the decoder
 * open, and close frees everything the handle owns.
 */
#include "framework/codecs/wm/wmv8_kit.h"

#include <atomic>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace {

// A little-endian FourCC as it stands in a bitmap header.
constexpr uint32_t LEFourCC(const char (&text)[5])
{
    // The uint8_t casts stop a signed char from spreading its sign bit into the higher bytes.
    // "I420" gives 0x30323449, with 'I' (0x49) in the lowest byte.
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// The object behind an HWMVDecoder. It owns the codec context, the packet and the queued frames;
// userData is only handed back to the callback, and width and height stay as Init set them.
struct KitDecoder {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    void* userData = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::deque<AVFrame*> ready;

    // Also works on a half-built object, since the FFmpeg free functions accept null members.
    // KitInit relies on this when it deletes the kit after a failure; extradata goes with the
    // context.
    ~KitDecoder()
    {
        DropReady();
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
    void DropReady()
    {
        for (AVFrame* frame : ready)
            av_frame_free(&frame);
        // av_frame_free cleared only the loop's copy of each pointer, so the queue must be emptied
        // before anyone reads it again.
        ready.clear();
    }
    // Moves every picture the decoder can give now into the queue, in the decoder's output order.
    // One packet may yield none or several, so the loop runs until a receive fails; needing more
    // input is the ordinary way to end.
    void Receive()
    {
        for (;;) {
            // A fresh frame is needed each round because the queue keeps the previous one. The
            // last one allocated stays unfilled and is freed on the way out.
            AVFrame* frame = av_frame_alloc();
            if (!frame || avcodec_receive_frame(codec, frame) < 0) {
                av_frame_free(&frame);
                return;
            }
            ready.push_back(frame);
        }
    }
};

AVCodecID CodecFor(uint32_t ulFourCC)
{
    // Compared without regard to case, as files write these codes either way.
    uint32_t upper = 0;
    // Works byte by byte so that digits pass unchanged: "wmv2" becomes "WMV2" and then matches its
    // case label.
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(ulFourCC >> (8 * i));
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        upper |= uint32_t(c) << (8 * i);
    }
    switch (upper) {
    case LEFourCC("WMV1"):
        return AV_CODEC_ID_WMV1;
    case LEFourCC("WMV2"):
        return AV_CODEC_ID_WMV2;
    case LEFourCC("MP42"):
        return AV_CODEC_ID_MSMPEG4V2;
    case LEFourCC("MP43"):
        return AV_CODEC_ID_MSMPEG4V3;
    case LEFourCC("MP4S"):
        return AV_CODEC_ID_MPEG4;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// Frame rate, bit rate and the last argument are not read. Once phDecoder is known to be non-null,
// a failure leaves *phDecoder null, so the caller has nothing to close.
tWMVDecodeStatus KitInit(HWMVDecoder* phDecoder, void* pUserData, uint32_t ulFourCC, double, double, int32_t lWidth,
                         int32_t lHeight, int32_t)
{
    if (!phDecoder)
        return WMV_InValidArguments;
    *phDecoder = nullptr;
    const AVCodecID id = CodecFor(ulFourCC);
    const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!decoder)
        return WMV_UnSupportedCompressedFormat;
    if (lWidth <= 0 || lHeight <= 0 || uint32_t(lWidth) > kWMV8MaxSide || uint32_t(lHeight) > kWMV8MaxSide)
        return WMV_InValidArguments;
    auto* kit = new KitDecoder;
    kit->userData = pUserData;
    kit->width = uint32_t(lWidth);
    kit->height = uint32_t(lHeight);
    kit->codec = avcodec_alloc_context3(decoder);
    kit->packet = av_packet_alloc();
    if (!kit->codec || !kit->packet) {
        delete kit;
        return WMV_BadMemory;
    }
    kit->codec->width = lWidth;
    kit->codec->height = lHeight;
    // The tag keeps the caller's spelling; the upper-case form serves only to choose the codec.
    kit->codec->codec_tag = ulFourCC;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    int32_t flag = 0;
    // The callback runs inside Init, so the user data must be able to answer before this call. If
    // it has no data, the decoder is opened without extradata.
    if (WMV8_WMVDecCBGetData(pUserData, 0, &data, 0, &length, &flag) == WMV_EndOfFrame && data && length) {
        // Must come from FFmpeg's allocator, because the codec context frees it. The zeroed
        // padding lets bit readers run past the last byte.
        kit->codec->extradata = static_cast<uint8_t*>(av_mallocz(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!kit->codec->extradata) {
            delete kit;
            return WMV_BadMemory;
        }
        std::memcpy(kit->codec->extradata, data, length);
        kit->codec->extradata_size = int(length);
    }
    // Opening comes after size, tag and extradata are set, since decoders read them while they
    // open.
    if (avcodec_open2(kit->codec, decoder, nullptr) < 0) {
        delete kit;
        return WMV_Failed;
    }
    *phDecoder = kit;
    return WMV_Succeeded;
}

tWMVDecodeStatus KitDecodeSequenceHeader(HWMVDecoder hDecoder) { return hDecoder ? WMV_Succeeded : WMV_Failed; }

// Takes one payload per call. The count covers all queued pictures, including those left from
// earlier calls, but stays 0 when the call returns before decoding.
tWMVDecodeStatus KitDecodeData(HWMVDecoder hDecoder, uint16_t* punFrames, int32_t)
{
    auto* kit = static_cast<KitDecoder*>(hDecoder);
    if (!kit || !punFrames)
        return WMV_InValidArguments;
    *punFrames = 0;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    int32_t flag = 0;
    if (WMV8_WMVDecCBGetData(kit->userData, 0, &data, 0, &length, &flag) != WMV_EndOfFrame || !data || !length)
        return WMV_BadSource;
    // The payload is copied into a padded packet, as the decoders read a little past the end.
    if (av_new_packet(kit->packet, int(length)) < 0)
        return WMV_BadMemory;
    std::memcpy(kit->packet->data, data, length);
    const int sent = avcodec_send_packet(kit->codec, kit->packet);
    av_packet_unref(kit->packet);
    // Drained even after a failed send, so pictures already finished are not held back. Emptying
    // the decoder each time also leaves it room for the next packet.
    kit->Receive();
    *punFrames = uint16_t(kit->ready.size() > 0xFFFF ? 0xFFFF : kit->ready.size());
    // A send error is reported only when no picture is waiting; otherwise the caller is told to
    // fetch what there is.
    return sent < 0 && kit->ready.empty() ? WMV_CorruptedBits : WMV_Succeeded;
}

void CopyPlane(uint8_t* pDst, uint32_t ulDstPitch, const uint8_t* pSrc, int lSrcPitch, uint32_t ulRows)
{
    // Equal pitches mean rows without padding, so the plane goes in one copy. With a width of 176
    // and a source pitch of 192, the loop below copies 176 bytes a row and skips 16.
    if (lSrcPitch >= 0 && uint32_t(lSrcPitch) == ulDstPitch) {
        std::memcpy(pDst, pSrc, size_t(ulDstPitch) * ulRows);
        return;
    }
    for (uint32_t row = 0; row < ulRows; ++row)
        std::memcpy(pDst + size_t(row) * ulDstPitch, pSrc + ptrdiff_t(row) * lSrcPitch, ulDstPitch);
}

tWMVDecodeStatus KitGetOutput(HWMVDecoder hDecoder, uint32_t ulFourCC, uint16_t unBitCount, int32_t, int32_t,
                              uint8_t* pBuffer)
{
    auto* kit = static_cast<KitDecoder*>(hDecoder);
    if (!kit || !pBuffer)
        return WMV_InValidArguments;
    // Tested before the queue is touched, so a refused format does not cost a picture. The match
    // is exact: lower-case "i420" is refused.
    if (ulFourCC != LEFourCC("I420") || unBitCount != 12)
        return WMV_UnSupportedOutputPixelFormat;
    if (kit->ready.empty())
        return WMV_NoMoreOutput;
    // Taken off the queue before it is checked, so a picture of the wrong format or size is
    // dropped and the next call moves on.
    AVFrame* frame = kit->ready.front();
    kit->ready.pop_front();
    // Only a whole picture of the size the buffer was made for is copied.
    if (frame->format != AV_PIX_FMT_YUV420P || uint32_t(frame->width) != kit->width ||
        uint32_t(frame->height) != kit->height) {
        av_frame_free(&frame);
        return WMV_BrokenFrame;
    }
    // Rounded up for odd sides: 175 x 143 has 88 x 72 chroma, so U starts at byte 25025 and V at
    // 31361.
    const uint32_t chromaWidth = (kit->width + 1) / 2;
    const uint32_t chromaHeight = (kit->height + 1) / 2;
    uint8_t* u = pBuffer + size_t(kit->width) * kit->height;
    uint8_t* v = u + size_t(chromaWidth) * chromaHeight;
    CopyPlane(pBuffer, kit->width, frame->data[0], frame->linesize[0], kit->height);
    CopyPlane(u, chromaWidth, frame->data[1], frame->linesize[1], chromaHeight);
    CopyPlane(v, chromaWidth, frame->data[2], frame->linesize[2], chromaHeight);
    av_frame_free(&frame);
    return WMV_Succeeded;
}

tWMVDecodeStatus KitReset(HWMVDecoder hDecoder)
{
    auto* kit = static_cast<KitDecoder*>(hDecoder);
    if (!kit)
        return WMV_InValidArguments;
    kit->DropReady();
    // Makes the decoder forget its reference pictures and buffered output while keeping its setup,
    // so the same handle can go on after a seek.
    avcodec_flush_buffers(kit->codec);
    return WMV_Succeeded;
}

// A null handle also succeeds, as deleting null does nothing.
tWMVDecodeStatus KitClose(HWMVDecoder hDecoder)
{
    delete static_cast<KitDecoder*>(hDecoder);
    return WMV_Succeeded;
}

// The decoders here take their codec data at Init: none is of the version that wants its
// sequence header decoded apart.
uint32_t KitCodecVersion(HWMVDecoder) { return 0; }

constexpr WMV8KitEntries kFFmpegKit = {KitInit,      KitDecodeSequenceHeader, KitDecodeData, KitGetOutput,
                                       KitReset,     KitClose,                KitCodecVersion};

// Never null, so the wrappers can call through it unchecked. It keeps the pointer, not a copy: a
// table set here must outlive its use, and a handle must go back to the kit that made it.
std::atomic<const WMV8KitEntries*> g_kit{&kFFmpegKit};

}  // namespace

const WMV8KitEntries& WMV8Kit() { return *g_kit.load(); }
void SetWMV8Kit(const WMV8KitEntries* pEntries) { g_kit.store(pEntries ? pEntries : &kFFmpegKit); }
const WMV8KitEntries& WMV8FFmpegKit() { return kFFmpegKit; }

tWMVDecodeStatus WMV8_WMVideoDecInit(HWMVDecoder* phDecoder, void* pUserData, uint32_t ulFourCC, double dFrameRate,
                                     double dBitRate, int32_t lWidth, int32_t lHeight, int32_t lPostFilter)
{
    return WMV8Kit().init(phDecoder, pUserData, ulFourCC, dFrameRate, dBitRate, lWidth, lHeight, lPostFilter);
}
tWMVDecodeStatus WMV8_WMVideoDecDecodeSequenceHeader(HWMVDecoder hDecoder)
{
    return WMV8Kit().decodeSequenceHeader(hDecoder);
}
tWMVDecodeStatus WMV8_WMVideoDecDecodeData(HWMVDecoder hDecoder, uint16_t* punFrames, int32_t lUnused)
{
    return WMV8Kit().decodeData(hDecoder, punFrames, lUnused);
}
tWMVDecodeStatus WMV8_WMVideoDecGetOutput(HWMVDecoder hDecoder, uint32_t ulFourCC, uint16_t unBitCount,
                                          int32_t lUnused, int32_t lUnused2, uint8_t* pBuffer)
{
    return WMV8Kit().getOutput(hDecoder, ulFourCC, unBitCount, lUnused, lUnused2, pBuffer);
}
tWMVDecodeStatus WMV8_WMVideoDecReset(HWMVDecoder hDecoder) { return WMV8Kit().reset(hDecoder); }
tWMVDecodeStatus WMV8_WMVideoDecClose(HWMVDecoder hDecoder) { return WMV8Kit().close(hDecoder); }
