/*
 * Turns the packets of a compressed audio stream into timed buffers of 16-bit samples. Init builds
 * a payload format for the stream header and tries decoders until one opens; the channels and rate
 * it reports then set the buffer sizes and both clocks. Packets go through the payload format into
 * the base class's queue, from which DecodeAudioData decodes them one at a time. The running time
 * m_ulNextTime counts samples per channel: m_input converts packet times to it and m_outputClock
 * converts it to milliseconds. A reset or a change of rate therefore has to renew both converters
 * together with the running time.
 */
#include "framework/renderers/audio/mp4_audio_format.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/renderers/audio/mp4_audio_renderer.h"
#include "framework/renderers/audio/payload/amr_payload_format.h"
#include "framework/renderers/audio/payload/mp4a_latm_payload_format.h"
#include "framework/renderers/audio/payload/mp4g_payload_format.h"
#include "framework/renderers/audio/payload/qcelp_payload_format.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

using Coord = CQZTimestampConverterFXP;

// Rounds to the nearest unit: 10 ms at 22050 Hz is 220.5 ticks and gives 221. The product is
// formed in 64 bits so it cannot overflow, though the result is cut to 32. A source scale of 0
// returns the value unchanged.
uint32_t RoundScale(uint32_t ulValue, uint32_t ulTo, uint32_t ulFrom)
{
    return ulFrom ? uint32_t((uint64_t(ulValue) * ulTo + ulFrom / 2) / ulFrom) : ulValue;
}

// Concealment longer than this is not made up: the time jumps as for a timed gap.
constexpr uint32_t kMaxConcealMs = 1000;

} // namespace

// The renderer is kept without taking a reference. Both clocks start at 1000 to 1000, so ticks are
// milliseconds until a decoder reports its rate.
CMP4AudioFormat::CMP4AudioFormat(IQZCommonClassFactory* pFactory, CMP4AudioRenderer* pRenderer)
    : CAudioFormat(pFactory, pRenderer), m_pRenderer(pRenderer)
{
    m_factory.RegisterBuilder(MP4APayloadFormat::Build);
    m_factory.RegisterBuilder(MP4GPayloadFormat::Build);
    m_factory.RegisterBuilder(CAMRPayloadFormat::Build);
    m_factory.RegisterBuilder(CQZAMRPayloadFormat::Build);
    m_factory.RegisterBuilder(CQCELPPayloadFormat::Build);
    m_input.ReInit(Coord::CT_EXPLICIT, 1000, 1000);
    m_outputClock.ReInit(Coord::CT_EXPLICIT, 1000, 1000);
}

CMP4AudioFormat::~CMP4AudioFormat()
{
    // Runs first because it still calls the payload format and the decoder.
    OwnReset();
    if (m_pHeader)
        m_pHeader->Release();
    ReleaseDecoder();
    delete m_pFront;
    if (m_pPayloadFormat)
        m_pPayloadFormat->Release();
}

void CMP4AudioFormat::ReleaseDecoder()
{
    if (m_pDecoder)
        m_pDecoder->Release();
    m_pDecoder = nullptr;
}

// Gives null when memory runs out, which Init turns into an error code.
CMP4ADecoder* CMP4AudioFormat::CreateDecoder() { return new (std::nothrow) CMP4ADecoder; }

QZRESULT CMP4AudioFormat::Init(IQZValues* pHeader)
{
    QZRESULT res = CAudioFormat::Init(pHeader);
    if (QZ_FAILED(res))
        return res;
    // Referenced before the old header is released, so passing the same header again cannot
    // destroy it in between.
    pHeader->AddRef();
    if (m_pHeader)
        m_pHeader->Release();
    m_pHeader = pHeader;
    if (m_pPayloadFormat) {
        m_pPayloadFormat->Release();
        m_pPayloadFormat = nullptr;
    }
    res = m_factory.BuildFormat(Factory(), false, pHeader, m_pPayloadFormat);
    if (QZ_FAILED(res))
        return res;
    delete m_pFront;
    m_pFront = CreateDecoder();
    if (!m_pFront)
        return QZR_OUTOFMEMORY;
    ReleaseDecoder();
    res = m_pFront->Open(pHeader, m_pPayloadFormat, &m_pDecoder, Context());
    // A request for an upgrade goes straight back to the caller without trying further decoders.
    // Other failures are not final, as the loop below asks the front for the next candidate.
    if (res == QZR_REQUEST_UPGRADE)
        return res;
    if (QZ_FAILED(res))
        ReleaseDecoder();
    res = OpenDecoderLoop();
    m_bCanChange = CanChangeAudioStream();
    return res;
}

// Ends when a decoder accepts the stream's configuration or when OpenNext fails. A decoder that
// refuses is released, which leaves the pointer null and makes the next pass ask for another.
QZRESULT CMP4AudioFormat::OpenDecoderLoop()
{
    const uint32_t size = m_pPayloadFormat->GetBitstreamHeaderSize();
    const uint8_t* config = m_pPayloadFormat->GetBitstreamHeader();
    const uint8_t type = m_pPayloadFormat->GetBitstreamType();
    for (;;) {
        if (!m_pDecoder) {
            const QZRESULT res = m_pFront->OpenNext(m_pHeader, m_pPayloadFormat, &m_pDecoder,
                                                    Context());
            if (QZ_FAILED(res))
                return res;
            continue;
        }
        if (QZ_FAILED(m_pDecoder->OpenDecoder(type, config, size))) {
            ReleaseDecoder();
            continue;
        }
        PublishDecoder();
        // The running time is passed by reference, so it is rewritten in ticks of the new
        // decoder's rate.
        return UpdateAudioFormat(m_ulNextTime, true);
    }
}

void CMP4AudioFormat::PublishDecoder()
{
    CDecoderInfo* info = m_pFront->CurrentInfo();
    if (!info)
        return;
    if (CAudioStatistics* statistics = m_pRenderer->GetStatistics()) {
        statistics->UpdateEntry(AUDIO_STAT_CODEC_NAME, info->GetCodecName());
        statistics->UpdateEntry(AUDIO_STAT_CODEC_FOURCC, info->GetCodecFourCC());
    }
    IQZValues* props = nullptr;
    if (QZ_FAILED(m_pRenderer->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&props))) || !props)
        return;
    IQZValues* header = m_pHeader;
    // The maximum rate is read just when the average is missing. With neither, the property is
    // left as it was.
    uint32_t bitRate = 0;
    if (header && (QZ_SUCCEEDED(header->GetPropertyULONG32("AvgBitRate", bitRate)) ||
                   QZ_SUCCEEDED(header->GetPropertyULONG32("MaxBitRate", bitRate))))
        props->SetPropertyULONG32("SrcBitRate", bitRate);
    IQZBuffer* text = nullptr;
    if (QZ_SUCCEEDED(CreateStringBufferCCF(text, info->GetCodecFourCC(), Factory())) && text) {
        props->SetPropertyCString("SrcCodec", text);
        text->Release();
    }
    // A count or rate of 0 is treated as unknown and not published.
    uint32_t value = 0;
    if (QZ_SUCCEEDED(m_pDecoder->GetNChannels(value)) && value)
        props->SetPropertyULONG32("SrcNumChannels", value);
    if (QZ_SUCCEEDED(m_pDecoder->GetSampleRate(value)) && value)
        props->SetPropertyULONG32("SrcSamplesPerSecond", value);
    props->Release();
}

// Takes over what the decoder reports and rewrites ulTime if the rate changes. Forced, it renews
// everything even when the values look the same. Callers must pass a time counted at the rate
// still held in m_pFormat.
QZRESULT CMP4AudioFormat::UpdateAudioFormat(uint32_t& ulTime, bool bForced)
{
    if (!m_pDecoder || !m_pFormat || !m_pPayloadFormat)
        return QZR_FAIL;
    m_pFormat->uBitsPerSample = 16;
    uint32_t channels = 0;
    uint32_t rate = 0;
    QZRESULT res = m_pDecoder->GetNChannels(channels);
    if (QZ_FAILED(res))
        return res;
    res = m_pDecoder->GetSampleRate(rate);
    if (QZ_FAILED(res))
        return res;
    if (channels == 0 || rate == 0 || channels > 0xFFFF)
        return QZR_FAIL;
    bool changed = bForced || channels != m_pFormat->uChannels;
    if (bForced || rate != m_pFormat->ulSamplesPerSec) {
        // Has to be read while the clock still runs at the old rate. A time of 48000 at 24000 Hz
        // is 2000 ms, and becomes 96000 when the rate changes to 48000 Hz.
        const uint32_t ms = m_outputClock.timeConvert(ulTime, Coord::SECOND, Coord::FIRST);
        m_pFormat->uChannels = uint16_t(channels);
        m_pFormat->ulSamplesPerSec = rate;
        ulTime = ConvertMsToTime(ms);
        ConfigureRssm(ms);
        m_outputClock.ReInit(Coord::CT_EXPLICIT, 1000, rate);
        m_outputClock.setAnchor(ms, ulTime);
        changed = true;
    } else {
        // The running time counts samples per channel, so a change of channels alone leaves it
        // valid.
        m_pFormat->uChannels = uint16_t(channels);
    }
    uint32_t maxOut = 0;
    res = m_pDecoder->GetMaxSamplesOut(maxOut);
    if (QZ_FAILED(res))
        return res;
    if (maxOut == 0)
        return QZR_FAIL;
    const bool resized = bForced || maxOut != m_ulMaxSamplesOut;
    if (resized) {
        m_ulMaxSamplesOut = maxOut;
        // The decoder's maximum counts samples over all channels: 4096 in stereo are 2048 per
        // channel.
        m_ulSamplesPerFrame = maxOut / channels;
        m_ulOutputBytes = ConvertSamplesToBytes(maxOut);
        m_pFormat->ulMaxBlockSize = m_ulOutputBytes % 65536;
        changed = true;
    }
    if (changed) {
        uint32_t delay = 0;
        res = m_pDecoder->GetDelay(delay);
        if (QZ_FAILED(res))
            return res;
        m_ulDecoderDelay = ConvertSamplesToMs(delay);
        // The most a decoder may give leaves room for a doubled rate (an AAC frame's 2,048
        // samples with SBR, 1,024 without): a decoder with a delay of one frame says what its
        // frames hold, and the units of a packet are timed by that.
        const uint32_t frame = delay > 0 && delay <= maxOut ? delay / channels : m_ulSamplesPerFrame;
        // In stereo, a maximum of 4096 with a delay of 2048 gives units of 1024 samples per
        // channel. With a delay of 0, or one above the maximum, the full 2048 is used.
        if (resized || frame != m_ulAUDuration)
            SetAUDuration(frame);
    }
    if (m_ulOutputBytes / 2 != m_output.size())
        return MakeOutputBuffer();
    return QZR_OK;
}

// Keeps the local copy in step with the payload format, so callers can compare against it and skip
// the call when nothing changed.
void CMP4AudioFormat::SetAUDuration(uint32_t ulSamples)
{
    m_ulAUDuration = ulSamples;
    m_pPayloadFormat->SetAUDuration(ulSamples);
}

QZRESULT CMP4AudioFormat::MakeOutputBuffer()
{
    try {
        m_output.assign(m_ulOutputBytes / 2, 0);
    } catch (const std::bad_alloc&) {
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

// Makes packet times convertible to output ticks from the moment ulMs on. If the payload format
// reports no time base the sample rate stands in, and 1000 if that is unknown too.
QZRESULT CMP4AudioFormat::ConfigureRssm(uint32_t ulMs)
{
    if (!m_pPayloadFormat)
        return QZR_UNEXPECTED;
    const uint32_t rate = m_pFormat ? m_pFormat->ulSamplesPerSec : 0;
    m_pPayloadFormat->SetSamplingRate(rate ? rate : 1000);
    m_pPayloadFormat->SetTimeAnchor(ulMs);
    uint32_t base = m_pPayloadFormat->GetTimeBase();
    if (base == 0)
        base = rate;
    const uint32_t ticksRate = rate ? rate : 1000;
    m_input.ReInit(Coord::CT_EXPLICIT, ticksRate, base ? base : ticksRate);
    // Both sides are anchored at the same moment in their own units: 500 ms is 24000 ticks at
    // 48000 Hz and 45000 at a base of 90000.
    m_input.setAnchor(RoundScale(ulMs, ticksRate, 1000), RoundScale(ulMs, base ? base : ticksRate, 1000));
    return QZR_OK;
}

// Resets this class's own state without the base class's, for the destructor and ReInitCodec. The
// payload format is reset before its anchor and rate are set again.
void CMP4AudioFormat::OwnReset()
{
    const uint32_t start = GetStartTime();
    if (m_pPayloadFormat) {
        m_pPayloadFormat->Reset();
        m_pPayloadFormat->SetTimeAnchor(start);
        ConfigureRssm(start);
    }
    if (m_pDecoder)
        m_pDecoder->Reset();
    const uint32_t rate = m_pFormat && m_pFormat->ulSamplesPerSec ? m_pFormat->ulSamplesPerSec : 1000;
    // The running time starts at the start time's tick, where the input converter puts it.
    m_ulNextTime = RoundScale(start, rate, 1000);
    // With a last frame length of 0, the first packet's time is taken even if it is just at or
    // slightly past the start.
    m_ulLastFrameLength = 0;
    m_bReAnchor = true;
    m_outputClock.setAnchor(start, m_ulNextTime);
}

void CMP4AudioFormat::Reset()
{
    OwnReset();
    CAudioFormat::Reset();
}

uint32_t CMP4AudioFormat::GetDefaultPreroll(IQZValues*)
{
    // The length of five frames of the largest size: 1024 samples at 48000 Hz give 106 ms. Until a
    // decoder is known it is 2000 ms.
    if (m_ulSamplesPerFrame && m_pFormat && m_pFormat->ulSamplesPerSec)
        return uint32_t(uint64_t(m_ulSamplesPerFrame) * 5000 / m_pFormat->ulSamplesPerSec);
    return 2000;
}

bool CMP4AudioFormat::CanChangeAudioStream()
{
    return m_pFront && m_pFront->CurrentInfo() && m_pFront->CurrentInfo()->CanChangeAudioStream();
}

// A null packet flushes the payload format. Of units A, B and C, A and B are queued here and C is
// returned, so the caller has to queue it before anything later to keep the order. Null comes back
// when no unit is complete.
CMediaPacket* CMP4AudioFormat::CreateAssembledPacket(IQZPacket* pPacket)
{
    if (!m_pPayloadFormat)
        return nullptr;
    if (pPacket)
        m_pPayloadFormat->SetPacket(pPacket);
    else
        m_pPayloadFormat->Flush();
    CMediaPacket* last = nullptr;
    CMediaPacket* next = nullptr;
    while (QZ_SUCCEEDED(m_pPayloadFormat->CreateMediaPacket(next)) && next) {
        if (last)
            PutAudioPacket(last);
        last = next;
        next = nullptr;
    }
    return last;
}

QZRESULT CMP4AudioFormat::ReInitCodec()
{
    OwnReset();
    ReleaseDecoder();
    m_pFront->Close();
    QZRESULT res = MakeOutputBuffer();
    if (QZ_FAILED(res))
        return res;
    // Unlike Init, this tries one decoder and does not move on to OpenNext when it fails.
    res = m_pFront->Open(m_pHeader, m_pPayloadFormat, &m_pDecoder, Context());
    if (res == QZR_REQUEST_UPGRADE)
        return res;
    if (QZ_FAILED(res)) {
        ReleaseDecoder();
        return res;
    }
    res = m_pDecoder->OpenDecoder(m_pPayloadFormat->GetBitstreamType(), m_pPayloadFormat->GetBitstreamHeader(),
                                  m_pPayloadFormat->GetBitstreamHeaderSize());
    if (QZ_SUCCEEDED(res))
        res = UpdateAudioFormat(m_ulNextTime, true);
    return res;
}

QZRESULT CMP4AudioFormat::DecodeAudioData(QZAudioData& record, bool bFlush)
{
    if (bFlush) {
        if (CMediaPacket* last = CreateAssembledPacket(nullptr))
            PutAudioPacket(last);
    }
    QZRESULT res = QZR_NO_DATA;
    // The packet is only looked at, so one with unread bytes stays at the head of the queue and
    // the next call carries on with it.
    while (CMediaPacket* packet = PeekAudioPacket()) {
        if (res != QZR_NO_DATA)
            break;
        uint32_t frameTime = m_ulNextTime;
        uint32_t writeTime = m_ulNextTime;
        uint32_t decoded = 0;
        uint32_t consumed = 0;
        // Done once per packet. Further frames of the same packet follow on from the running time.
        if (m_bReAnchor) {
            m_bReAnchor = false;
            const uint32_t p = m_input.timeConvert(packet->time, Coord::SECOND, Coord::FIRST);
            // The packet's time counts only if it is at least one frame ahead. At 10240 with
            // frames of 1024, a time of 11000 is ignored and 11264 is taken. The signed difference
            // keeps this right across the 32-bit wrap.
            if (int32_t(p - m_ulNextTime) >= int32_t(m_ulLastFrameLength))
                frameTime = writeTime = p;
            if ((packet->flags & MP4A_NO_TIME) && int32_t(m_ulNextTime - frameTime) >= 0) {
                writeTime = frameTime = m_ulNextTime;
                // Without a time of its own, a packet after a loss is assumed to follow a gap of
                // one frame.
                if (packet->flags & MP4A_FOLLOWS_LOSS)
                    frameTime = writeTime = m_ulNextTime + m_ulLastFrameLength;
            }
            const uint32_t gap = frameTime - m_ulNextTime;
            if ((packet->flags & MP4A_FOLLOWS_LOSS) && int32_t(gap) >= 1 && m_pDecoder && m_pFormat) {
                const uint32_t gapMs = ConvertTimeToMs(gap);
                if (gapMs >= 6 && gapMs <= kMaxConcealMs) {
                    // The decoder counts samples over all channels, so a stereo gap of 1024 asks
                    // for 2048. Once concealed, the time stays continuous; gaps under 6 ms or over
                    // the limit keep the jump.
                    m_pDecoder->Conceal(uint32_t(uint64_t(m_pFormat->uChannels) * gap));
                    frameTime = writeTime = m_ulNextTime;
                }
            }
        }
        if (!m_pDecoder)
            return QZR_FAIL;
        res = CheckDecoderInstance(m_pDecoder);
        if (QZ_FAILED(res))
            return res;
        res = QZR_NO_DATA;
        if (packet->dataSize > 0 || packet->bufferSize == 0) {
            decoded = m_ulMaxSamplesOut;
            ProcessAssembledFrame(packet);
            if (packet->flags & MP4A_CONFIG_CHANGED) {
                // Cleared first, because the packet may stay queued and would otherwise start the
                // decoder again on the next pass.
                packet->flags &= ~MP4A_CONFIG_CHANGED;
                ReInitCodec();
                // The new decoder may have a different maximum. Decode takes this value as the
                // room in the buffer and replaces it with the samples made.
                decoded = m_ulMaxSamplesOut;
            }
            if (!m_pDecoder || m_output.size() < decoded) {
                res = QZR_FAIL;
                consumed = decoded = 0;
            } else {
                res = m_pDecoder->Decode(packet->data, packet->dataSize, consumed, m_output.data(), decoded, bFlush);
                if (QZ_FAILED(res))
                    consumed = decoded = 0;
            }
        } else {
            consumed = packet->dataSize;
            decoded = 0;
        }
        // Keeps the unsigned remainder from wrapping if the decoder claims more bytes than it was
        // given.
        consumed = std::min(consumed, packet->dataSize);
        packet->dataSize -= consumed;
        packet->data += consumed;
        const uint32_t channels = m_pFormat && m_pFormat->uChannels ? m_pFormat->uChannels : 1;
        bool produced = false;
        if (decoded > 0) {
            if (m_bCanChange) {
                const QZRESULT update = UpdateAudioFormat(writeTime, false);
                if (QZ_FAILED(update))
                    res = update;
            }
            frameTime = writeTime;
            const uint32_t ms = m_outputClock.timeConvert(writeTime, Coord::SECOND, Coord::FIRST);
            // Output earlier than the decoder's delay is dropped, since its time would fall below
            // zero. The running time below still moves on by the dropped samples.
            if (QZ_SUCCEEDED(res) && ms >= m_ulDecoderDelay) {
                IQZBuffer* buffer = nullptr;
                res = Bufferize(buffer, Factory(), reinterpret_cast<const uint8_t*>(m_output.data()),
                                ConvertSamplesToBytes(decoded));
                if (QZ_SUCCEEDED(res) && buffer) {
                    // The record owns one buffer, so the one it held is released before the new
                    // one takes its place.
                    if (record.pData)
                        record.pData->Release();
                    record.pData = buffer;
                    record.ulAudioTime = ms - m_ulDecoderDelay;
                    res = QZR_OK;
                    produced = true;
                } else if (QZ_SUCCEEDED(res)) {
                    res = QZR_OUTOFMEMORY;
                }
            }
            m_ulNextTime = frameTime + decoded / channels;
            m_ulLastFrameLength = decoded / channels;
            // Units of later packets are timed by the frames the decoder really makes.
            if (m_ulLastFrameLength != m_ulAUDuration)
                SetAUDuration(m_ulLastFrameLength);
        }
        // The packet is kept just while bytes remain and the pass made progress. A decoder that
        // neither reads nor produces anything loses the packet, so the loop cannot spin on it.
        if (packet->dataSize > 0 && QZ_SUCCEEDED(res) && (decoded > 0 || consumed > 0)) {
            if (produced)
                break;
            continue;
        }
        CMediaPacket::DeletePacket(GetAudioPacket());
        // The next packet is timed afresh by its own time.
        m_bReAnchor = true;
        if (produced || QZ_FAILED(res))
            break;
    }
    return res;
}
