/*
 * Decodes compressed video frames into 12-bit pictures and hands each one to a callback.
 * Initialisation reads the stream's format record, works out the buffer size, starts the decoder
 * and checks that it is of the expected kind; the data callback and output allocator come after
 * that, because the allocator is asked for the computed size. Each input frame is then classified,
 * possibly skipped, put through packet recovery and decoded in a loop that can yield several
 * pictures. Measured times go back to the scalability control, whose switches shape the following
 * frames. Properties change those switches or pass messages straight to the decoder.
 */
#include "framework/video/vistrel/tw_stream.h"

#include <algorithm>
#include <cstring>

#include "framework/codecs/video/entry/message_words.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/video/vistrel/packet_recovery.h"

namespace {

constexpr uint32_t kSmallPicture = 25344;  // 176 x 144
// Compared with the unsigned difference start minus timestamp. A frame after the start wraps to a
// huge value: 1000 - 1033 gives 4294967263, which passes. A frame at the start gives 0, and one
// 100 before it gives 100, so neither passes.
constexpr uint32_t kAfterSequenceStart = 86400001;
constexpr uint32_t kOutputWithTransform = 11;
constexpr uint32_t kOutputWithoutTransform = 10;

// The image-format size of a 12-bit picture without pads, in 64 bits: decoded sizes come from
// the decoder as 32-bit words and must not wrap.
uint64_t PictureBytes(uint64_t width, uint64_t height) { return (width * 12 + 31) / 32 * 4 * height; }

}  // namespace

CTWStreamBase::~CTWStreamBase()
{
    if (m_outputAllocator) {
        m_outputAllocator->Release();
    }
    if (m_inputAllocator) {
        m_inputAllocator->Release();
    }
}

QZRESULT CTWStreamBase::QueryInterface(uint32_t number, void** out)
{
    if (!out) {
        return QZR_POINTER;
    }
    if (number == kQJUnknownInterface || number == kQJStreamInterface) {
        *out = static_cast<IQJStreamObject*>(this);
        AddRef();
        return QZR_OK;
    }
    *out = nullptr;
    return QZR_NUMBERED_NOINTERFACE;
}

// Must follow QZStream_Init, which computes the m_pictureBytes requested here. A refusal by the
// allocator is not reported by this call: it clears m_allocatorAccepted, and QJStream_Input then
// fails.
QZRESULT CTWStreamBase::QJStream_SetDataCallback(void* userData, IQZ20MemoryAllocator* allocator,
                                                 QJDataCallback callback)
{
    m_userData = userData;
    m_callback = callback;
    // The new reference is taken before the old one is dropped, so setting the same allocator
    // again cannot destroy it in between.
    if (allocator) {
        allocator->AddRef();
    }
    if (m_outputAllocator) {
        m_outputAllocator->Release();
    }
    m_outputAllocator = allocator;
    m_allocatorAccepted = false;
    if (allocator) {
        allocatorProps request{m_pictureBytes, 1};
        allocatorProps actual{0, 0};
        m_allocatorAccepted =
            allocator->SetProperties(&request, &actual) == QZR_OK && actual.uBufferSize >= m_pictureBytes;
    }
    return QZR_OK;
}

// The pointer carries the reference added by QueryInterface, so the caller has to release it.
IQZUnknown* CTWStreamBase::QJStream_GetIQJUnknown()
{
    void* out = nullptr;
    QueryInterface(kQJUnknownInterface, &out);
    return static_cast<IQJStreamObject*>(out);
}

// Does nothing for a null record, a null buffer or a stream that was given no input allocator, so
// the exits of QJStream_Input can call it without tests.
void CTWStreamBase::GiveBackInput(const QZCODEC_DATA* data)
{
    if (data && data->data && m_inputAllocator) {
        m_inputAllocator->ReleasePacketPtr(data->data);
    }
}

// Holds a reference on the codec for the stream's whole life. The post filter is forbidden from
// the outset for families other than tw30.
CDecodeTWStream::CDecodeTWStream(CTWCodec* codec) : m_codec(codec), m_family(codec->Family())
{
    m_codec->AddRef();
    m_control.switches = {false, true, true, true, true};
    m_control.forbidden.postFilter = !m_family.tw30;
}

CDecodeTWStream::~CDecodeTWStream()
{
    // QJStream_Close may already have freed the decoder; m_instanceFreed keeps it from being freed
    // twice.
    if (m_instance && !m_instanceFreed && m_entries && m_entries->free) {
        m_entries->free(m_instance);
    }
    m_codec->Release();
}

QZRESULT CDecodeTWStream::TW40toYUVTransform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                             DecoderOutputParams* out)
{
    if (!m_entries || !m_entries->transform) {
        return QZR_BUFFERS_OUTSTANDING;
    }
    return m_entries->transform(input, output, in, out, m_instance);
}

// Answers QZR_BUFFERS_OUTSTANDING when there is no entry point to call, which is also the state
// before QZStream_Init has set m_entries.
QZRESULT CDecodeTWStream::TW40toYUVCustomMessage(uint32_t* record)
{
    if (!m_entries || !m_entries->customMessage) {
        return QZR_BUFFERS_OUTSTANDING;
    }
    return m_entries->customMessage(record, m_instance);
}

QZRESULT CDecodeTWStream::TW40toYUVNestraMessage(uint32_t* record)
{
    if (!m_entries || !m_entries->nestraMessage) {
        return QZR_BUFFERS_OUTSTANDING;
    }
    return m_entries->nestraMessage(record, m_instance);
}

QZRESULT CDecodeTWStream::SendCustom(uint32_t id, uint32_t value, uint32_t parameter)
{
    uint32_t record[4] = {id, value, parameter, 0};
    return TW40toYUVCustomMessage(record);
}

QZRESULT CDecodeTWStream::QueryCustom(uint32_t id, uint32_t& answer)
{
    // The 2 in the second word marks a question; the decoder puts its answer in the third. That
    // word starts at 0, so the answer reads 0 if the decoder leaves it alone.
    uint32_t record[4] = {id, 2, 0, 0};
    const QZRESULT result = TW40toYUVCustomMessage(record);
    answer = record[2];
    return result;
}

// Tells the decoder which picture sizes may occur in the stream. Bits 16 to 18 of the flags give
// the number k of extra sizes, 0 to 7, stored from byte 34 as pairs of width / 4 and height / 4.
// With k = 2 the record needs at least 38 bytes, and a pair 44, 36 means 176 x 144.
QZRESULT CDecodeTWStream::SendReferenceSizes(const uint8_t* record, uint32_t length, uint32_t flags)
{
    const uint32_t k = (flags >> 16) & 7;
    if ((m_versionWord & 0xFF) != 2 || k == 0) {
        return QZR_OK;
    }
    if (length < 34 + 2 * k) {
        return QZR_FAIL;
    }
    // Pair 0 is the stream's own size, so up to seven extra sizes fill all eight pairs. The array
    // lives on the stack and is valid just for the duration of the message.
    uint32_t sizes[2 * 8] = {m_width, m_height};
    uint64_t largest = PictureBytes(m_width, m_height);
    for (uint32_t i = 1; i <= k; ++i) {
        sizes[2 * i] = uint32_t(record[34 + 2 * (i - 1)]) * 4;
        sizes[2 * i + 1] = uint32_t(record[35 + 2 * (i - 1)]) * 4;
        largest = std::max(largest, PictureBytes(sizes[2 * i], sizes[2 * i + 1]));
    }
    uint32_t message[4] = {vistrel::kMsgTw8SizeTable, k + 1, 0, 0};
    vistrel::putMessagePointer(message + 2, sizes);
    if (QZ_FAILED(TW40toYUVCustomMessage(message))) {
        return QZR_FAIL;
    }
    // Output buffers hold the largest picture the stream announces.
    m_pictureBytes = uint32_t(largest);
    return QZR_OK;
}

// Prepares the decoder from the format record and fills in the output format. Order matters: sizes
// are settled before the decoder's init record is built, and the decoder must exist before any
// message is sent to it.
QZRESULT CDecodeTWStream::QZStream_Init(QZCODEC_INIT* init)
{
    m_entries = VistrelDecoderBuild(m_family.build);
    const auto* in = reinterpret_cast<const uint8_t*>(init->inputFormat);
    // The stream flags and version words are needed.
    if (init->inputFormat->length < 34) {
        return QZR_FAIL;
    }
    QZVideoFormat format;
    std::memcpy(&format, in, sizeof format);
    m_width = format.width;
    m_height = format.height;
    m_bitCount = format.bitCount;
    m_padWidth = format.padWidth;
    m_padHeight = format.padHeight;
    m_framesPerSecond = format.framesPerSecond;
    // These two big-endian words occupy bytes 26 to 33, hence the minimum length of 34 tested
    // above.
    m_streamFlags = QZReadBE32(in + 26);
    m_versionWord = QZReadBE32(in + 30);
    // The top four bits and the lowest byte of the version word must match the family; the bits
    // between are not compared here.
    if ((m_versionWord & 0xF00000FF) != m_family.versionCheck) {
        return QZR_FAIL;
    }
    if (!m_family.tw30) {
        // Bits 13 to 19 decide: a field value of 3 or more (0x6000 >> 13) gives version 10, a
        // lower one version 9. For tw30 the member stays 0, which makes the codec version property
        // fail.
        m_codecVersion = (m_versionWord & 0xFE000) >= 0x6000 ? 10 : 9;
    }
    uint32_t bufferWidth = m_width;
    uint32_t bufferHeight = m_height;
    // A longer record carries the largest buffer size, in units of four pixels: 0x002C0024 gives
    // 44 * 4 = 176 by 36 * 4 = 144.
    if (!m_family.tw30 && format.header.length >= 38) {
        const uint32_t m = QZReadBE32(in + 34);
        bufferWidth = (m >> 16) * 4;
        bufferHeight = (m & 0xFFFF) * 4;
        // Never smaller than the picture itself, which every buffer must hold.
        bufferWidth = std::max<uint32_t>(bufferWidth, m_width);
        bufferHeight = std::max<uint32_t>(bufferHeight, m_height);
    }
    // Tested before the sizes are narrowed to the 16-bit fields of the init record; a value read
    // from the record can reach 65535 * 4.
    if (bufferWidth > kTWMaxPictureSide || bufferHeight > kTWMaxPictureSide || m_width > kTWMaxPictureSide ||
        m_height > kTWMaxPictureSide) {
        return QZR_FAIL;
    }

    auto* out = reinterpret_cast<QZImageFormat*>(init->outputFormat);
    out->header.length = sizeof(QZImageFormat);
    // The announced format is the picture's own size, even where the buffers are larger.
    // PictureLoop scales pictures of other sizes to it unless the size is attached instead.
    out->width = m_width;
    out->height = m_height;
    out->bitCount = 12;
    out->padWidth = out->padHeight = out->extraWidth = out->extraHeight = 0;
    std::memcpy(&m_outputFormat, out, sizeof m_outputFormat);
    if (init->inputAllocator) {
        init->inputAllocator->AddRef();
        if (m_inputAllocator) {
            m_inputAllocator->Release();
        }
        m_inputAllocator = init->inputAllocator;
    }
    m_pictureBytes = uint32_t(PictureBytes(bufferWidth, bufferHeight));
    // Upsampling is allowed just for streams with flag bit 19 set.
    m_control.forbidden.upsampling = !(m_streamFlags & (1u << 19));

    DecoderInitRecord record;
    record.outputType = uint16_t(m_entries && m_entries->transform ? kOutputWithTransform : kOutputWithoutTransform);
    record.width = uint16_t(bufferWidth);
    record.height = uint16_t(bufferHeight);
    record.padWidth = m_padWidth;
    record.padHeight = m_padHeight;
    record.streamFlags = m_streamFlags;
    record.packetization = 1;
    record.versionWord = m_versionWord;
    if (m_entries && m_entries->init) {
        m_entries->init(&record, &m_instance);
    }

    // The decoder reports its kind in the top four bits of the second word, so 0x30000000 would be
    // kind 3. A kind that is neither of the family's two is refused.
    uint32_t nestra[2] = {0, 0};
    const QZRESULT kind = TW40toYUVNestraMessage(nestra);
    if (QZ_FAILED(kind)) {
        return kind;
    }
    const uint32_t top = nestra[1] >> 28;
    if (top != m_family.nestraKinds[0] && top != m_family.nestraKinds[1]) {
        return QZR_INVALID_VERSION;
    }
    SendCustom(vistrel::kMsgForcePostFilter, 0);
    // Comes after the decoder is known to be of the right kind, and may raise m_pictureBytes. For
    // tw30 the buffer size so far is the picture's own, which is where the search for the largest
    // starts, so the value never shrinks.
    if (m_family.tw30 && QZ_FAILED(SendReferenceSizes(in, format.header.length, m_streamFlags))) {
        return QZR_FAIL;
    }

    m_control.framesPastStart = 0;
    m_control.switches.nonReferenceDecoding = true;
    // Costly extras start switched on for small pictures: 176 x 144 qualifies, while 320 x 240 =
    // 76800 does not. These choices ignore the forbidden flags, so ApplyForbidden has to run after
    // them.
    const bool small = uint64_t(bufferWidth) * bufferHeight <= kSmallPicture;
    m_control.switches.upsampling = small;
    m_control.switches.postFilter = small && m_family.tw30;
    m_control.ApplyForbidden();
    m_initSucceeded = true;
    return QZR_OK;
}

QZRESULT CDecodeTWStream::QJStream_GetStreamHeaderSize(uint32_t* size)
{
    if (size) {
        *size = sizeof(QZImageFormat);
    }
    return QZR_OK;
}

QZRESULT CDecodeTWStream::QJStream_GetStreamHeader(QZ_MOF* out)
{
    if (out) {
        // The caller's memory must hold as many bytes as QJStream_GetStreamHeaderSize reports.
        std::memcpy(out, &m_outputFormat, m_outputFormat.header.length);
    }
    return QZR_OK;
}

// Frees the decoder once and drops one reference. That may destroy the stream, so the result is
// kept in a local and no member is touched after Release.
QZRESULT CDecodeTWStream::QJStream_Close()
{
    QZRESULT result = QZR_OK;
    if (m_entries && m_entries->free && !m_instanceFreed) {
        result = m_entries->free(m_instance);
        m_instanceFreed = true;
    }
    Release();
    return result;
}

// The preferred size is ignored. The needed size is written even when it exceeds the maximum and
// the call fails.
QZRESULT CDecodeTWStream::QJStream_SetOutputPacketSize(uint32_t, uint32_t maximum, uint32_t* out)
{
    if (out) {
        *out = m_pictureBytes;
    }
    return m_pictureBytes > maximum ? QZR_FAIL : QZR_OK;
}

// Used while automatic control is inactive: everything runs except what has been forbidden.
void CDecodeTWStream::AllSwitchesOn()
{
    m_control.switches = {true, true, true, true, true};
    m_control.ApplyForbidden();
}

// Returns whether the frame is a reference frame, judged by the first byte of its first valid
// segment. It counts as non-reference when all of the family's nonReferenceBits are set there, and
// also when no valid segment exists or its offset lies outside the data.
bool CDecodeTWStream::AnalyseFrame(const QZCODEC_DATA& data)
{
    bool reference = false;
    for (uint32_t i = 0; i < data.segmentCount; ++i) {
        if (data.segments[i].isValid != 1) {
            continue;
        }
        const uint32_t offset = data.segments[i].offset;
        // For tw30 at least one more byte must follow the one tested. The sum is done in 64 bits
        // so that a huge offset cannot wrap to a small one.
        const bool inside = m_family.tw30 ? uint64_t(offset) + 1 < data.length : offset < data.length;
        if (inside && data.data) {
            const uint8_t b0 = data.data[offset];
            reference = (b0 & m_family.nonReferenceBits) != m_family.nonReferenceBits;
        }
        break;
    }
    if (reference) {
        m_nonReferenceRun = 0;
        // The control gets the time of the previous reference frame, not of this one: with
        // references at 100 and 200, the frame at 200 sets referenceTime to 100.
        m_control.referenceTime = m_lastReferenceTimestamp;
        m_lastReferenceTimestamp = data.timestamp;
    } else {
        ++m_nonReferenceRun;
        m_control.referenceTime += m_framesPerSecond >> 15;
    }
    return reference;
}

// Sends the current switches to the decoder before a frame is decoded. The post filter messages go
// to tw30 decoders alone, and the strength is sent just when the filter is on.
void CDecodeTWStream::SendSwitches()
{
    const TWSwitches& s = m_control.switches;
    if (m_family.tw30) {
        if (s.postFilter) {
            SendCustom(vistrel::kMsgForcePostFilter, 1);
            SendCustom(vistrel::kMsgSmoothingStrength, 3, m_smoothingStrength);
        } else {
            SendCustom(vistrel::kMsgForcePostFilter, 0);
        }
    }
    SendCustom(vistrel::kMsgUpsampleFrameRate, s.upsampling ? 1 : 0);
    // cpuStep1 takes precedence: without it the setting is 30 whatever cpuStep2 says, with
    // cpuStep1 alone it is 42, and with both it is 50.
    const uint32_t setting = !s.cpuStep1 ? 30 : (!s.cpuStep2 ? 42 : 50);
    SendCustom(vistrel::kMsgCpuScalability, 3, setting);
}

QZRESULT CDecodeTWStream::QJStream_Input(void*, QZCODEC_DATA* data)
{
    if (!data) {
        return QZR_POINTER;
    }
    // Every return gives the input buffer back: the caller drops its pointer after each call.
    if (!m_entries || !m_entries->transform) {
        GiveBackInput(data);
        return QZR_FAIL;
    }
    // An empty flush record holds no frame: it only collects the pictures the decoder holds,
    // so no skipping decision may drop it.
    const bool flushOnly = data->length == 0 && data->lastPacket;
    // A flush counts as a reference frame, and the short-circuit also keeps AnalyseFrame from
    // changing the run count and reference times for it.
    const bool reference = flushOnly || AnalyseFrame(*data);
    if (m_autoActive) {
        std::memcpy(&m_control.queue, m_queueStatus, sizeof m_queueStatus);
        m_control.CpuScalability();
    } else {
        AllSwitchesOn();
    }
    if (!reference) {
        bool skip = !m_control.switches.nonReferenceDecoding;
        // m_nonReferenceRun is 1 for the first non-reference frame after a reference. In a run of
        // three, level 1 drops the second and keeps the first and third; level 2 keeps the second
        // alone. With nonReferenceDecoding off the whole run is dropped.
        if (!skip && m_control.skipLevel == 2) {
            skip = m_nonReferenceRun != 2;
        } else if (!skip && m_control.skipLevel == 1) {
            skip = m_nonReferenceRun == 2;
        }
        if (skip) {
            // A deliberate skip is reported to the control with zero times and returns success, so
            // the caller does not see it as an error.
            m_control.UpdateScalabilityInfo(0, kTWNoteNoPicture, 0, 0, data->timestamp);
            GiveBackInput(data);
            return QZR_OK;
        }
    }
    // m_allocatorAccepted also implies a non-null output allocator, which PictureLoop relies on
    // without testing.
    if (!m_initSucceeded || !m_allocatorAccepted) {
        GiveBackInput(data);
        return QZR_FAIL;
    }
    uint32_t message3 = 0;
    QJStream_GetProperty(QJ_PROP_DECODER_MESSAGE_3, &message3);

    H263DecoderInParams in;
    in.dataLength = data->length;
    in.numSegmentsMinus1 = data->segmentCount - 1;
    in.segments = reinterpret_cast<const ILVC_Segment_Info*>(data->segments);
    in.flags = data->lastPacket ? kTransformFlush : 0;
    in.timestamp = data->timestamp;
    // Frames skipped above never reach this count.
    if (m_sequenceStart - data->timestamp >= kAfterSequenceStart) {
        ++m_control.framesPastStart;
        if (m_control.framesPastStart == 1) {
            // The skip decision for this frame is already made, so this switch matters from the
            // next frame at the earliest, while the post filter still goes out with SendSwitches
            // below.
            m_control.switches.nonReferenceDecoding = !m_control.forbidden.nonReferenceDecoding;
            m_control.switches.postFilter = !m_control.forbidden.postFilter;
        }
        // With the default threshold of 2, the first frame past the start leaves automatic control
        // inactive, the second activates it, and the third is the first to run under it.
        m_autoActive = !m_autoDisabled && m_control.framesPastStart >= m_queueStatus[1];
    }
    // Recovery may change the length and the last segment, so both are copied back into the
    // decoder's parameters before decoding. The test for segments also keeps segmentCount - 1 from
    // wrapping.
    if (data->segmentCount > 0 && data->data) {
        TWRecoveryFrame frame{data->data, data->length, data->segmentCount - 1, data->segments};
        QZStream_RecoverPackets(frame, m_family.parityMarker, reference);
        in.dataLength = frame.length;
        in.numSegmentsMinus1 = frame.lastSegment;
    }
    SendSwitches();

    double decodeTotal = 0;
    double postTotal = 0;
    uint32_t notes = 0;
    uint32_t interpolated = 0;
    uint32_t lastTimestamp = data->timestamp;
    const QZRESULT result =
        PictureLoop(*data, in, message3, decodeTotal, postTotal, notes, interpolated, lastTimestamp);

    // The record is filled with two doubles, at words 1 and 3. A zero smoothing time leaves the
    // last known one in place; the second value is added to the post-processing time.
    uint32_t timing[5] = {vistrel::kMsgTimings, 0, 0, 0, 0};
    if (QZ_SUCCEEDED(TW40toYUVCustomMessage(timing))) {
        const double smoothing = vistrel::messageDouble(timing + 1);
        if (smoothing != 0) {
            m_control.smoothingTime = smoothing;
        }
        postTotal += vistrel::messageDouble(timing + 3);
    }
    // Post-processing time is part of decodeTotal and is taken out here. The two come from
    // different clocks, so the difference is held at 0: 16 against 18.5 gives 0, not a negative
    // number cast to unsigned. Adding 0.5 rounds to the nearest whole number.
    const double decodeOnly = std::max(0.0, decodeTotal - postTotal);
    m_control.UpdateScalabilityInfo(uint32_t(decodeOnly + 0.5), notes, interpolated, uint32_t(postTotal + 0.5),
                                    lastTimestamp);
    GiveBackInput(data);
    return result;
}

// Calls the decoder on the same input until it reports no more pictures. Each pass takes a new
// output buffer, which is either released here or passed on with the picture. The notes and
// lastTimestamp describe the last call, while the times and the interpolated count add up over all
// passes.
QZRESULT CDecodeTWStream::PictureLoop(QZCODEC_DATA& data, H263DecoderInParams& in, uint32_t message3,
                                      double& decodeTotal, double& postTotal, uint32_t& notes, uint32_t& interpolated,
                                      uint32_t& lastTimestamp)
{
    QZRESULT result = QZR_OK;
    bool firstCall = true;
    do {
        uint8_t* buffer = m_outputAllocator->GetPacketBuffer(nullptr);
        if (!buffer) {
            return QZR_OUTOFMEMORY;
        }
        DecoderOutputParams out;
        const uint32_t start = GetTickCount();
        result = TW40toYUVTransform(data.data, buffer, &in, &out);
        // The unsigned difference stays right when the tick count wraps between the two readings.
        decodeTotal += GetTickCount() - start;
        notes = out.notes;
        lastTimestamp = out.timestamp;
        const uint64_t decodedBytes = PictureBytes(out.width, out.height);
        if (QZ_FAILED(result) || out.numFrames == 0 || decodedBytes > m_pictureBytes) {
            // A picture larger than the buffers cannot have been written whole: it is dropped.
            m_outputAllocator->ReleasePacketPtr(buffer);
        } else {
            // Room for two segments, because the second may carry the picture's size.
            QZCODEC_DATA* picture = QZCodecDataAlloc(2);
            if (!picture) {
                m_outputAllocator->ReleasePacketPtr(buffer);
                return QZR_OUTOFMEMORY;
            }
            uint32_t postFilter = 0;
            // This asks the decoder itself, so the flag reflects what it reports and not what the
            // switches requested.
            QJStream_GetProperty(QJ_PROP_POST_FILTER, &postFilter);
            picture->flags = uint16_t(data.flags | (postFilter == 1 ? kQZFramePostFiltered : 0) |
                                      (message3 ? kQZFrameMessage3 : 0) | kQZFrameDecoded);
            picture->length = m_pictureBytes;
            picture->data = buffer;
            picture->timestamp = out.timestamp;
            picture->sequence = data.sequence;
            picture->lastPacket = data.lastPacket;
            picture->segmentCount = 1;
            picture->segments[0] = {1, 0};
            // The receiver is told the real size, height first and then width, and no scaling
            // takes place. The length becomes that of the actual picture: 176 x 144 gives 38016
            // bytes.
            if (m_attachSize) {
                picture->segmentCount = 2;
                picture->segments[1] = {out.height, out.width};
                picture->length = uint32_t((uint64_t(out.width) * out.height * 3) >> 1);
                picture->flags |= kQZFrameSizeAttached;
            } else if (out.width != m_width || out.height != m_height) {
                uint8_t* scaled = m_outputAllocator->GetPacketBuffer(nullptr);
                if (!scaled) {
                    m_outputAllocator->ReleasePacketPtr(buffer);
                    QZCodecDataFree(picture);
                    return QZR_FAIL;
                }
                const uint32_t resizeStart = GetTickCount();
                m_codec->QZCodec_ResizeYUV420(buffer, scaled, out.width, out.height, m_width, m_height, 0);
                m_outputAllocator->ReleasePacketPtr(buffer);
                picture->data = scaled;
                const uint32_t spent = GetTickCount() - resizeStart;
                decodeTotal += spent;
                // Counting the resize in both totals leaves the pure decode time unchanged, since
                // QJStream_Input subtracts one from the other.
                if (notes & kTWNoteInterpolated) {
                    postTotal += spent;
                }
            }
            // The repeats of the final, empty record hand out the pictures the decoder still held
            // (its workers' pictures in flight), each with its own time: those keep it.
            const bool heldPicture = !firstCall && data.length == 0 && data.segmentCount > 0;
            if (data.lastPacket && (data.segmentCount == 0 || !firstCall) && !heldPicture) {
                const uint32_t t = picture->timestamp;
                // The time is moved on by the gap since the last delivery, or by 33 when there is
                // none: after a delivery at 1000, a picture at 1040 becomes 1080 and one at 1000
                // becomes 1033.
                picture->timestamp = t == m_lastDelivered ? t + 33 : t + (t - m_lastDelivered);
            }
            if (notes & kTWNoteInterpolated) {
                ++interpolated;
            }
            // The callback takes over the picture's buffer, but the record around it is freed
            // below and must not be kept. Without a callback the buffer is released here.
            if (m_callback) {
                m_callback(m_userData, static_cast<IQJStreamObject*>(this), picture);
            } else {
                m_outputAllocator->ReleasePacketPtr(picture->data);
            }
            m_lastDelivered = picture->timestamp;
            QZCodecDataFree(picture);
        }
        // Tells the decoder that further calls continue with the same input and do not bring a new
        // frame.
        in.flags |= kTransformNextPending;
        firstCall = false;
    } while (QZ_SUCCEEDED(result) && (notes & kTWNoteMorePictures));
    return result;
}

QZRESULT CDecodeTWStream::QJStream_SetProperty(uint32_t id, void* value)
{
    // Any non-null value must point to at least four readable bytes, whatever the id. A null value
    // reads as 0, which for several ids means switching the feature off.
    const uint32_t word = value ? *static_cast<const uint32_t*>(value) : 0;
    switch (id) {
    case QJ_PROP_POST_FILTER:
        // This works in one direction: 0 forbids the filter, while other values return success
        // without lifting the ban. Upsampling and B decoding behave alike, and the two CPU steps
        // do so for non-zero words.
        if (word == 0) {
            m_control.forbidden.postFilter = true;
            m_control.switches.postFilter = false;
        }
        return QZR_OK;
    case QJ_PROP_UPSAMPLING:
        if (word == 0) {
            m_control.forbidden.upsampling = true;
            m_control.switches.upsampling = false;
        }
        return QZR_OK;
    case QJ_PROP_QUEUE_STATUS:
        if (value) {
            // Copies five words, so the caller must supply all of them. Word 1 is the number of
            // frames past the start at which automatic control begins.
            std::memcpy(m_queueStatus, value, sizeof m_queueStatus);
        }
        return QZR_OK;
    case QJ_PROP_QUEUE_STATUS_EX:
        if (value) {
            std::memcpy(m_queueStatusEx, value, sizeof m_queueStatusEx);
        }
        return QZR_OK;
    // Starts a new time base at the given timestamp. m_lastDelivered moves along with it, so that
    // gaps are not measured from the old sequence. With automatic control inactive, the next input
    // frame sets the switches through AllSwitchesOn.
    case QJ_PROP_RESEQUENCE: {
        uint32_t nestra[2] = {20, 0};
        TW40toYUVNestraMessage(nestra);
        m_sequenceStart = m_lastDelivered = word;
        m_control.framesPastStart = 0;
        m_autoActive = false;
        m_control.Resequence();
        m_control.switches.postFilter = m_control.switches.upsampling = false;
        m_control.switches.nonReferenceDecoding = false;
        return QZR_OK;
    }
    case QJ_PROP_B_DECODING:
        if (word == 0) {
            m_control.forbidden.nonReferenceDecoding = true;
            m_control.switches.nonReferenceDecoding = false;
        }
        return QZR_OK;
    case QJ_PROP_ATTACH_SIZE:
        m_attachSize = word != 0;
        return QZR_OK;
    case QJ_PROP_NO_CPU_STEP_1:
        if (word) {
            m_control.forbidden.cpuStep1 = true;
            m_control.switches.cpuStep1 = false;
        }
        return QZR_OK;
    case QJ_PROP_NO_CPU_STEP_2:
        if (word) {
            m_control.forbidden.cpuStep2 = true;
            m_control.switches.cpuStep2 = false;
        }
        return QZR_OK;
    case QJ_PROP_DECODER_MESSAGE_48: {
        uint32_t record[4] = {48, 0, 0, 0};
        vistrel::putMessagePointer(record + 1, value);
        return TW40toYUVCustomMessage(record);
    }
    case 0x10039:
        return QZR_OK;
    case QJ_PROP_AUTO_CPU_SCALABILITY:
        if (word == 0) {
            // m_autoDisabled is never cleared again, so automatic control stays off for the rest
            // of the stream's life.
            m_autoDisabled = true;
            m_autoActive = false;
        }
        return QZR_OK;
    case QJ_PROP_LATENCY_MODE: {
        uint32_t current = 0;
        // The mode is sent just when it differs from the decoder's present one; any non-zero word
        // other than the current value is sent as 1.
        const QZRESULT result = QueryCustom(vistrel::kMsgDelayOutput, current);
        if (QZ_FAILED(result)) {
            return result;
        }
        if (word != current) {
            return SendCustom(vistrel::kMsgDelayOutput, word ? 1 : 0);
        }
        return QZR_OK;
    }
    default:
        return QZR_FAIL;
    }
}

QZRESULT CDecodeTWStream::QJStream_GetProperty(uint32_t id, void* out)
{
    if (!out) {
        return QZR_POINTER;
    }
    auto* word = static_cast<uint32_t*>(out);
    switch (id) {
    // The word is written even if the query fails, so callers have to look at the result before
    // using it.
    case QJ_PROP_POST_FILTER: {
        uint32_t answer = 0;
        const QZRESULT result = QueryCustom(vistrel::kMsgForcePostFilter, answer);
        *word = answer == 1 ? 1 : 0;
        return result;
    }
    case QJ_PROP_UPSAMPLING:
        *word = m_control.switches.upsampling && !m_control.forbidden.upsampling ? 1 : 0;
        return QZR_OK;
    case QJ_PROP_DECODER_MESSAGE_3: {
        uint32_t answer = 0;
        const QZRESULT result = QueryCustom(3, answer);
        *word = answer ? 1 : 0;
        return result;
    }
    case QJ_PROP_B_DECODING:
        *word = m_control.switches.nonReferenceDecoding && !m_control.forbidden.nonReferenceDecoding ? 1 : 0;
        return QZR_OK;
    case QJ_PROP_CODEC_VERSION:
        if (m_codecVersion < 8) {
            return QZR_FAIL;
        }
        *word = m_codecVersion << 28;
        return QZR_OK;
    case QJ_PROP_DATA_CALLBACK:
        *static_cast<QJDataCallback*>(out) = m_callback;
        return QZR_OK;
    case QJ_PROP_DECODER_ENTRIES:
        // The table belongs to the stream and is refilled on each request, so the pointer handed
        // out is valid as long as the stream lives. Entries 5 to 9 stay zero.
        std::fill(std::begin(m_entryTable), std::end(m_entryTable), 0);
        if (m_entries) {
            m_entryTable[0] = reinterpret_cast<uintptr_t>(m_entries->init);
            m_entryTable[1] = reinterpret_cast<uintptr_t>(m_entries->free);
            m_entryTable[2] = reinterpret_cast<uintptr_t>(m_entries->transform);
            m_entryTable[3] = reinterpret_cast<uintptr_t>(m_entries->customMessage);
            m_entryTable[4] = reinterpret_cast<uintptr_t>(m_entries->nestraMessage);
        }
        *static_cast<uintptr_t**>(out) = m_entryTable;
        return QZR_OK;
    case 0x10033:
    case 0x10034:
        return QZR_NOTIMPL;
    case 0x1003a:
        *word = 1;
        return QZR_OK;
    case QJ_PROP_LATENCY_MODE: {
        uint32_t answer = 0;
        const QZRESULT result = QueryCustom(vistrel::kMsgDelayOutput, answer);
        *word = answer;
        return result;
    }
    default:
        return QZR_FAIL;
    }
}
