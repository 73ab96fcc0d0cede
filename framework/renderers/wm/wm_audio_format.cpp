/*
 * Turns Windows Media audio packets into 16-bit PCM blocks on one output time line, with a decoder
 * for each sub-stream. Init must succeed first: it builds the decoders, picks the one that plays
 * and sizes the decode buffer. CreateAssembledPacket then marks gaps and packs the rule into each
 * packet, GetNextAssembledFrame picks the next packet and its decoder, and DecodeAudioData
 * decodes, stamps and trims the block. Positions are kept in ticks of one sample per channel, and
 * two converters tie them to milliseconds, so a rate change must update both.
 */
#include "framework/renderers/wm/wm_audio_format.h"

#include <algorithm>
#include <new>

#include "framework/renderers/audio/audio_statistics.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/renderers/wm/wm_opaque_data.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

namespace {

using Converter = CQZTimestampConverterFXP;

// A bit of CMediaPacket::flags: CreateAssembledPacket sets it, and DecodeAudioData conceals a gap
// only before a packet that carries it.
constexpr uint32_t kDiscontinuityFlag = 0x02;

// The unsigned difference read as signed keeps the order right across the 32-bit wrap: Diff(5,
// 0xFFFFFFFB) is 10. It holds while the two values lie less than 2^31 apart.
int32_t Diff(uint32_t a, uint32_t b) { return int32_t(a - b); }

}  // namespace

CWMAudioFormat::CWMAudioFormat(IQZCommonClassFactory* pFactory, CWMAudioRenderer* pRenderer)
    : CAudioFormat(pFactory, pRenderer), m_pRenderer(pRenderer)
{
    // Equal factors make both converters one to one until UpdateAudioFormat learns the real sample
    // rate.
    m_inputConverter.ReInit(Converter::CT_EXPLICIT, 1000, 1000);
    m_outputConverter.ReInit(Converter::CT_EXPLICIT, 1000, 1000);
}

CWMAudioFormat::~CWMAudioFormat()
{
    // The reset reaches the active decoder, so it has to come before the decoders are deleted.
    PrivateReset();
    DeleteDecoders();
    if (m_pHeader)
        m_pHeader->Release();
}

void CWMAudioFormat::DeleteDecoders()
{
    for (CWMAudioDecoder* decoder : m_decoders) {
        decoder->Close();
        delete decoder;
    }
    // With the vector empty, ActiveDecoder returns null whatever index m_ulActiveSubStream still
    // holds.
    m_decoders.clear();
}

QZRESULT CWMAudioFormat::Init(IQZValues* pHeader)
{
    QZEnableLogging(Context());
    QZRESULT res = CAudioFormat::Init(pHeader);
    if (QZ_FAILED(res))
        return res;
    // The new header gains its reference before the old one loses its own, so passing the same
    // header twice cannot destroy it in between.
    pHeader->AddRef();
    if (m_pHeader)
        m_pHeader->Release();
    m_pHeader = pHeader;
    IQZBuffer* opaque = nullptr;
    pHeader->GetPropertyBuffer("OpaqueData", opaque);
    // A header without opaque data leaves the pointer null, which ParseOpaqueData turns into
    // QZR_FAIL.
    res = ParseOpaqueData(opaque);
    if (opaque)
        opaque->Release();
    if (QZ_SUCCEEDED(res))
        res = ChooseInitialActiveSubStream();
    if (QZ_FAILED(res))
        return res;
    PublishActiveCodec();

    // What the renderer reports of its source.
    IQZValues* properties = nullptr;
    if (m_pRenderer &&
        QZ_SUCCEEDED(m_pRenderer->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&properties))) && properties) {
        uint32_t bitRate = 0;
        // The average rate is preferred; the maximum is asked for only when the average is
        // missing.
        if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("AvgBitRate", bitRate)) ||
            QZ_SUCCEEDED(pHeader->GetPropertyULONG32("MaxBitRate", bitRate)))
            properties->SetPropertyULONG32("SrcBitRate", bitRate);
        if (Factory() && ActiveDecoder())
            SetCStringPropertyCCF(properties, "SrcCodec", ActiveDecoder()->CodecFourCC().c_str(), Context());
        properties->Release();
    }

    // The decode buffer holds the largest block of any sub-stream.
    uint32_t largest = 0;
    // A switch happens in the middle of decoding and does not resize the buffer, so it has to fit
    // every decoder from the start, not just the active one.
    for (CWMAudioDecoder* decoder : m_decoders) {
        uint32_t samples = 0;
        res = decoder->GetMaxSamplesOut(&samples);
        if (QZ_FAILED(res))
            return res;
        largest = std::max(largest, samples);
    }
    try {
        m_decodeBuffer.assign(largest, 0);
    } catch (const std::bad_alloc&) {
        return QZR_OUTOFMEMORY;
    }
    // Forced, because the rate in m_pFormat may already equal the decoder's, and the converters
    // and block sizes would then stay unset.
    res = UpdateAudioFormat(m_ulNextOutputTime, true);
    if (QZ_FAILED(res))
        return res;
    m_bCanChangeStream = CanChangeAudioStream();
    res = BuildRuleToFlagMap(pHeader, m_ruleFlagMap);
    if (QZ_FAILED(res))
        return res;
    // The rule map comes from the opaque data and the flag map from the header, so their lengths
    // can disagree; such a stream is refused.
    if (m_ruleFlagMap.size() != m_ruleMap.size())
        return QZR_FAIL;
    m_unRuleCount = uint16_t(m_ruleMap.size());
    return QZR_OK;
}

void CWMAudioFormat::PublishActiveCodec()
{
    // The renderer's statistics name the codec of the sub-stream that plays, not the family's.
    CWMAudioDecoder* decoder = ActiveDecoder();
    // Renderer and statistics may both be absent, and then nothing is published. An empty name or
    // FourCC leaves its entry as it was.
    CAudioStatistics* statistics = m_pRenderer ? m_pRenderer->GetStatistics() : nullptr;
    if (!decoder || !statistics)
        return;
    if (!decoder->CodecName().empty())
        statistics->UpdateEntry(AUDIO_STAT_CODEC_NAME, decoder->CodecName().c_str());
    if (!decoder->CodecFourCC().empty())
        statistics->UpdateEntry(AUDIO_STAT_CODEC_FOURCC, decoder->CodecFourCC().c_str());
}

QZRESULT CWMAudioFormat::ParseOpaqueData(IQZBuffer* pBuffer)
{
    if (!pBuffer || !pBuffer->GetSize())
        return QZR_FAIL;
    QZWMOpaqueDataInfo info;
    QZRESULT res = ParseWMOpaqueData(Context(), pBuffer, &info);
    if (QZ_FAILED(res))
        return res;
    const uint32_t count = info.subStreamCount;
    // No decoder can have this index, so ActiveDecoder returns null while the list is being
    // rebuilt.
    m_ulActiveSubStream = count;
    m_ruleMap = info.ruleMap;
    m_sequence.assign(count, SequenceState{});
    DeleteDecoders();
    for (uint32_t j = 0; j < count && QZ_SUCCEEDED(res); ++j) {
        CWMAudioDecoder* decoder = CreateDecoder();
        if (!decoder) {
            res = QZR_OUTOFMEMORY;
            break;
        }
        // Stored before Init and Open are tried, so that a decoder that fails there is still owned
        // by the list and freed by DeleteDecoders.
        m_decoders.push_back(decoder);
        IQZBuffer* data = info.buffers[j];
        res = decoder->Init(Context(), data->GetBuffer(), data->GetSize(), m_pHeader, j, count);
        if (QZ_SUCCEEDED(res)) {
            decoder->SetStartTime(GetStartTime());
            res = decoder->Open();
            decoder->SetStartTime(GetStartTime());
            if (res == QZR_REQUEST_UPGRADE)
                m_upgradeCodec = decoder->UpgradeCodecId().substr(0, 63);
        }
    }
    // One past the last decoder still means none active; ChooseInitialActiveSubStream sets the
    // real index.
    m_ulActiveSubStream = uint32_t(m_decoders.size());
    // Reached after a failed decoder as well as after success, because the loop ends by its
    // condition or a break and not by a return.
    ClearWMOpaqueDataInfo(&info);
    return res;
}

// Orders the sub-streams by rate, then by channels. The comparisons are strict, so the earliest of
// equals wins: 22050/2, 44100/1, 44100/2, 44100/2 gives index 2. One decoder that cannot tell its
// format fails the whole choice.
QZRESULT CWMAudioFormat::ChooseInitialActiveSubStream()
{
    if (m_decoders.empty())
        return QZR_FAIL;
    uint32_t best = 0;
    uint16_t bestChannels = 0;
    uint32_t bestRate = 0;
    for (uint32_t i = 0; i < m_decoders.size(); ++i) {
        uint16_t channels = 0;
        uint32_t rate = 0;
        QZRESULT res = m_decoders[i]->GetNumChannels(channels);
        if (QZ_SUCCEEDED(res))
            res = m_decoders[i]->GetSampleRate(rate);
        if (QZ_FAILED(res))
            return res;
        if (i == 0 || rate > bestRate || (rate == bestRate && channels > bestChannels)) {
            best = i;
            bestRate = rate;
            bestChannels = channels;
        }
    }
    m_ulActiveSubStream = best;
    return QZR_OK;
}

// Compares every decoder with the first. A decoder that cannot answer counts as no difference,
// which leaves the decision in CanChangeAudioStream to the active decoder.
bool CWMAudioFormat::AllSubStreamsSameFormat()
{
    if (m_decoders.empty() || !ActiveDecoder())
        return true;
    uint16_t channels0 = 0;
    uint32_t rate0 = 0;
    if (QZ_FAILED(m_decoders[0]->GetNumChannels(channels0)) || QZ_FAILED(m_decoders[0]->GetSampleRate(rate0)))
        return true;
    for (CWMAudioDecoder* decoder : m_decoders) {
        uint16_t channels = 0;
        uint32_t rate = 0;
        if (QZ_FAILED(decoder->GetNumChannels(channels)) || QZ_FAILED(decoder->GetSampleRate(rate)))
            return true;
        if (channels != channels0 || rate != rate0)
            return false;
    }
    return true;
}

// True if a switch can bring another format or if the active decoder may change its own. Init
// keeps the answer in m_bCanChangeStream, which decides whether DecodeAudioData checks the format
// after each decoded block.
bool CWMAudioFormat::CanChangeAudioStream()
{
    CWMAudioDecoder* decoder = ActiveDecoder();
    if (!decoder)
        return false;
    return !AllSubStreamsSameFormat() || decoder->CanChangeAudioStream();
}

void CWMAudioFormat::ConfigureInputTSConverter(uint32_t ulMs)
{
    if (!m_pFormat)
        return;
    const uint32_t rate = m_pFormat->ulSamplesPerSec;
    // The tick value for the anchor comes from a converter without an anchor, so the old one in
    // m_inputConverter cannot shift it. At 8000 Hz, 30 ms gives 240 ticks.
    Converter fresh;
    fresh.ReInit(Converter::CT_EXPLICIT, rate, 1000);
    const uint32_t ticks = fresh.timeConvert(ulMs, Converter::SECOND, Converter::FIRST);
    m_inputConverter.ReInit(Converter::CT_EXPLICIT, rate, 1000);
    m_inputConverter.setAnchor(ticks, ulMs);
}

// Brings m_pFormat, the converters and the block sizes in line with the active decoder. ulTime
// goes in as ticks of the old rate and comes back as ticks of the new one, so the caller must go
// on with the changed value.
QZRESULT CWMAudioFormat::UpdateAudioFormat(uint32_t& ulTime, bool bForced)
{
    CWMAudioDecoder* decoder = ActiveDecoder();
    if (!decoder || !m_pFormat)
        return QZR_FAIL;
    m_pFormat->uBitsPerSample = 16;
    uint16_t channels = 0;
    uint32_t rate = 0;
    QZRESULT res = decoder->GetNumChannels(channels);
    if (QZ_SUCCEEDED(res))
        res = decoder->GetSampleRate(rate);
    if (QZ_FAILED(res))
        return res;
    // The channel count divides the block size further down, so zero has to be refused here.
    if (!channels || !rate)
        return QZR_FAIL;
    bool changed = false;
    if (rate != m_pFormat->ulSamplesPerSec || bForced) {
        // Read through the output converter while it still has the old rate. Anchors aside, tick
        // 240 is 30 ms at 8000 Hz but would read as 15 ms at 16000 Hz.
        const uint32_t ms = TicksToMs(ulTime);
        m_pFormat->uChannels = channels;
        m_pFormat->ulSamplesPerSec = rate;
        ulTime = ConvertMsToTime(ms);
        ConfigureInputTSConverter(ms);
        m_outputConverter.ReInit(Converter::CT_EXPLICIT, 1000, rate);
        m_outputConverter.setQZAnchor(ms);
        changed = true;
    } else if (m_pFormat->uChannels != channels) {
        // A switch that changes only the channel count is a format change too.
        m_pFormat->uChannels = channels;
        changed = true;
    }
    uint32_t maxSamples = 0;
    res = decoder->GetMaxSamplesOut(&maxSamples);
    if (QZ_FAILED(res))
        return res;
    if (maxSamples != m_ulMaxSamplesOut || bForced || changed) {
        // Two bytes a sample, multiplied in 64 bits so that the range check sees the true product.
        // A stereo block of 160 samples gives 320 bytes and 80 samples per channel.
        const uint64_t bytes = uint64_t(maxSamples) * 2;
        if (bytes > UINT32_MAX)
            return QZR_FAIL;
        m_ulMaxSamplesOut = maxSamples;
        m_ulBlockSamplesPerChannel = maxSamples / m_pFormat->uChannels;
        m_ulMaxOutputBytes = uint32_t(bytes);
        m_pFormat->ulMaxBlockSize = m_ulMaxOutputBytes & 0xFFFF;
    } else {
        return QZR_OK;
    }
    uint32_t delay = 0;
    // If the decoder cannot tell its delay, the earlier value stays in use.
    if (QZ_SUCCEEDED(decoder->GetDelayInSamples(&delay)))
        m_ulDecoderDelay = ConvertSamplesToMs(delay);
    return QZR_OK;
}

uint32_t CWMAudioFormat::SubStreamOf(const CMediaPacket* pPacket) const
{
    // sampleDesc is no pointer here but two packed 16-bit numbers, the rule in the low half. A
    // rule that maps to no sub-stream stays on the active one.
    const uint32_t rule = uint32_t(reinterpret_cast<uintptr_t>(pPacket->sampleDesc)) & 0xFFFF;
    return SubStreamForRule(m_ruleMap, rule, uint32_t(m_decoders.size()), m_ulActiveSubStream);
}

CMediaPacket* CWMAudioFormat::CreateAssembledPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return nullptr;
    if (pPacket->IsLost()) {
        // A lost packet adds nothing to the queue; it is remembered so that the next packet, of
        // whatever sub-stream, is marked instead.
        m_bLossPending = true;
        return nullptr;
    }
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return nullptr;
    const uint16_t rule = pPacket->GetASMRuleNumber();
    const uint32_t count = uint32_t(m_decoders.size());
    const uint32_t k = rule < m_ruleMap.size() ? m_ruleMap[rule] : 0;
    bool discontinuity = false;
    uint8_t sequence = 0;
    uint8_t low = 0;
    // Each sub-stream numbers its own packets, so each has its own state. A map entry such as 7
    // with two sub-streams has none and is not tracked.
    if (k < count && k < m_sequence.size() &&
        QZ_SUCCEEDED(CWMAudioDecoder::ParseWMAPacket(buffer->GetBuffer(), buffer->GetSize(), &sequence, &low))) {
        SequenceState& state = m_sequence[k];
        // A number repeated from the packet before is no numbering (ffmpeg's encoder writes one number for
        // every packet): lost packets still come as losses.
        if (state.firstPacket)
            state.firstPacket = false;
        else
            discontinuity = sequence != state.expected && sequence != (state.expected + 15) % 16;
        // The numbers run modulo 16. After 5 the expected number is 6, so 6 passes, a repeated 5
        // passes because (6 + 15) % 16 is 5, and 8 marks a jump; after 15 comes 0.
        state.expected = uint8_t((sequence + 1) % 16);
    }
    if (m_bLossPending) {
        m_bLossPending = false;
        discontinuity = true;
    }
    auto* packet = new (std::nothrow) CMediaPacket;
    if (!packet) {
        buffer->Release();
        return nullptr;
    }
    packet->SetBuffer(buffer, buffer->GetBuffer(), buffer->GetSize(), buffer->GetSize(), MDPCKT_USES_IQZBUFFER_FLAG);
    buffer->Release();
    packet->time = pPacket->GetTime();
    if (discontinuity)
        packet->flags |= kDiscontinuityFlag;
    // Rule 2 with flags 2 becomes 0x00020002, which SubStreamOf takes apart again.
    packet->sampleDesc = reinterpret_cast<void*>(uintptr_t(rule | uint32_t(pPacket->GetASMFlags()) << 16));
    return packet;
}

// Returns the head of the queue without removing it; the queue owns it until DecodeAudioData takes
// it out. The call may change the active sub-stream, so ActiveDecoder must be asked again after
// it.
CMediaPacket* CWMAudioFormat::GetNextAssembledFrame(bool& bSwitched)
{
    bSwitched = false;
    for (;;) {
        CMediaPacket* head = PeekAudioPacket();
        if (!head)
            return nullptr;
        const uint32_t k = SubStreamOf(head);
        if (k == m_ulActiveSubStream) {
            // The limit itself still belongs to the hold: after a switch at 20 ms, a packet at
            // 1020 keeps it and one at 1021 ends it.
            if (m_bSwitchHold && Diff(head->time, m_ulSwitchTime) > int32_t(m_ulHoldWindow))
                m_bSwitchHold = false;
            return head;
        }
        if (m_bSwitchHold) {
            CMediaPacket::DeletePacket(GetAudioPacket());
            continue;
        }
        m_bSwitchHold = true;
        m_ulSwitchTime = head->time;
        m_ulActiveSubStream = k;
        // Makes DecodeAudioData place the new sub-stream's first packet by its own time instead of
        // continuing from the old one.
        m_bResyncPending = true;
        bSwitched = true;
        return head;
    }
}

QZRESULT CWMAudioFormat::DecodeAudioData(QZAudioData& record, bool bFlush)
{
    if (m_decoders.empty() || m_ruleMap.empty() || !m_pFormat || m_decodeBuffer.empty())
        return QZR_NO_DATA;
    bool switched = false;
    CMediaPacket* frame = GetNextAssembledFrame(switched);
    if (!frame && bFlush)
        return DrainDecoder(record);
    CWMAudioDecoder* decoder = ActiveDecoder();
    uint32_t rate = 0;
    if (decoder)
        decoder->GetSampleRate(rate);
    QZRESULT result = QZR_NO_DATA;
    while (frame && decoder && result == QZR_NO_DATA && QZ_SUCCEEDED(m_lastCheck)) {
        uint32_t consumed = 0;
        uint32_t produced = 0;
        uint32_t t = m_ulNextOutputTime;
        const uint32_t channels = std::max<uint32_t>(m_pFormat->uChannels, 1);
        // Runs once per packet, not once per decode call, since a packet may take several calls to
        // consume.
        if (m_bResyncPending) {
            m_bResyncPending = false;
            const uint32_t p = MsToTicks(frame->time);
            // rate ticks are one second. Below that the packet's own time is ignored and the block
            // follows the last one, so small timestamp jitter makes no holes.
            if (m_bFirstFrame || Diff(p, m_ulNextOutputTime) > int32_t(rate) || switched) {
                m_bFirstFrame = false;
                t = p;
            }
            if ((frame->flags & kDiscontinuityFlag) && Diff(p, m_ulNextOutputTime) >= 1) {
                const uint32_t gap = p - m_ulNextOutputTime;
                // Compares gap / rate with 6 ms without dividing. At 8000 Hz, 48 samples give
                // 48000 against 48000 and are concealed; 40 samples give 40000 and are not.
                // Conceal takes the count over all channels.
                if (uint64_t(gap) * 1000 >= uint64_t(kWMAudioMinGapMs) * std::max<uint32_t>(rate, 1)) {
                    decoder->Conceal(gap * channels);
                    t = p;
                }
            }
            m_ulSamplesSinceResync = 0;
        }
        m_lastCheck = CheckDecoder(decoder);
        if (QZ_FAILED(m_lastCheck))
            break;
        // The second test lets through a packet that was empty from the start, where both sizes
        // are zero.
        if (frame->dataSize || frame->dataSize == frame->bufferSize) {
            // On the way in this is the room in samples; Decode replaces it with the number
            // written.
            produced = uint32_t(std::min<size_t>(m_ulMaxSamplesOut, m_decodeBuffer.size()));
            ProcessAssembledFrame(frame);
            decoder->SetNextFrameTime(TicksToMs(t));
            const QZRESULT res = decoder->Decode(frame->data, frame->dataSize, consumed, m_decodeBuffer.data(), produced, false);
            if (res != QZR_OK) {
                consumed = 0;
                produced = 0;
                result = res;
            } else {
                result = QZR_OK;
            }
        }
        const uint32_t used = std::min(consumed, frame->dataSize);
        frame->data += used;
        frame->dataSize -= used;

        // A decoder never writes more than the buffer holds.
        produced = uint32_t(std::min<size_t>(produced, m_decodeBuffer.size()));
        if (produced > 0) {
            if (m_bCanChangeStream) {
                // Has to come before the block is stamped, because it may rescale t and swap the
                // converters that TicksToMs uses.
                const QZRESULT res = UpdateAudioFormat(t, false);
                if (QZ_FAILED(res))
                    result = res;
            }
            if (QZ_SUCCEEDED(result)) {
                if (record.pData) {
                    record.pData->Release();
                    record.pData = nullptr;
                }
                CreateAndSetBufferCCF(record.pData, reinterpret_cast<const uint8_t*>(m_decodeBuffer.data()),
                                      produced * 2, Context());
                record.ulAudioTime = TicksToMs(t) - m_ulDecoderDelay;
            }
        }
        bool keep = record.pData != nullptr;
        const uint32_t outChannels = std::max<uint32_t>(m_pFormat->uChannels, 1);
        // With delivery up to 30 ms and a new block at 22, the 8 ms overlap is cut: at 8000 Hz
        // mono 64 of 80 samples go, and t moves to tick 240.
        if (switched && produced > 0 && record.pData && Diff(m_ulOutputEnd, record.ulAudioTime) >= int32_t(kWMAudioMinGapMs)) {
            // The new decoder's first block overlaps what was already delivered.
            if (ClipAudioBuffer(record, m_ulOutputEnd, true)) {
                produced = record.pData->GetSize() / 2;
                t = MsToTicks(record.ulAudioTime);
            } else {
                record.pData->Release();
                record.pData = nullptr;
                keep = false;
            }
        }
        if (!record.pData)
            keep = false;
        m_ulSamplesSinceResync += produced / outChannels;
        m_ulNextOutputTime = t + produced / outChannels;
        m_ulOutputEnd = TicksToMs(m_ulNextOutputTime);
        // A packet with data left stays at the head for the next call. One that neither gave nor
        // took anything is dropped as well, or it would come back forever.
        if (!frame->dataSize || (consumed == 0 && produced == 0)) {
            CMediaPacket::DeletePacket(GetAudioPacket());
            m_bResyncPending = true;
        }
        if (produced > 0 && keep)
            return result;
        frame = GetNextAssembledFrame(switched);
        decoder = ActiveDecoder();
        if (decoder)
            decoder->GetSampleRate(rate);
    }
    return result;
}

QZRESULT CWMAudioFormat::DrainDecoder(QZAudioData& record)
{
    // At the end of the packets the decoder hands out what it still holds, once.
    CWMAudioDecoder* decoder = ActiveDecoder();
    if (m_bDrained || !decoder)
        return QZR_NO_DATA;
    uint32_t consumed = 0;
    uint32_t produced = uint32_t(std::min<size_t>(m_ulMaxSamplesOut, m_decodeBuffer.size()));
    // Null data with the end flag asks for what is left. Each call gives one block until the
    // decoder fails or has none; m_bDrained then ends the draining until a reset.
    if (decoder->Decode(nullptr, 0, consumed, m_decodeBuffer.data(), produced, true) != QZR_OK || !produced) {
        m_bDrained = true;
        return QZR_NO_DATA;
    }
    produced = uint32_t(std::min<size_t>(produced, m_decodeBuffer.size()));
    if (record.pData) {
        record.pData->Release();
        record.pData = nullptr;
    }
    const QZRESULT res =
        CreateAndSetBufferCCF(record.pData, reinterpret_cast<const uint8_t*>(m_decodeBuffer.data()), produced * 2, Context());
    if (QZ_FAILED(res) || !record.pData)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    record.ulAudioTime = TicksToMs(m_ulNextOutputTime) - m_ulDecoderDelay;
    m_ulNextOutputTime += produced / std::max<uint32_t>(m_pFormat->uChannels, 1);
    m_ulOutputEnd = TicksToMs(m_ulNextOutputTime);
    return QZR_OK;
}

// Shared by Reset and the destructor. It puts the time line at its start and lets the next packet
// set the position, however far its time is from the last one.
void CWMAudioFormat::PrivateReset()
{
    m_bDrained = false;
    ConfigureInputTSConverter(GetStartTime());
    if (CWMAudioDecoder* decoder = ActiveDecoder()) {
        decoder->Reset();
        decoder->SetStartTime(GetStartTime());
    }
    // The first packet after a reset may carry any number, so the old expectation must not mark
    // it.
    for (SequenceState& state : m_sequence)
        state = SequenceState{};
    m_outputConverter.setAnchor(0, 0);
    m_outputConverter.setQZAnchor(GetStartTime());
    m_ulNextOutputTime = 0;
    m_ulSamplesSinceResync = 0;
    m_bResyncPending = true;
    m_bFirstFrame = true;
    m_bLossPending = false;
}

void CWMAudioFormat::Reset()
{
    PrivateReset();
    CAudioFormat::Reset();
}

void CWMAudioFormat::DiscardAudioUntil(uint32_t ulTime)
{
    CAudioFormat::DiscardAudioUntil(ulTime);
    // What follows in the queue need not continue what the decoder last saw, so its state is
    // cleared too.
    if (CWMAudioDecoder* decoder = ActiveDecoder())
        decoder->Reset();
}

uint32_t CWMAudioFormat::GetDefaultPreroll(IQZValues*)
{
    if (!m_ulBlockSamplesPerChannel || !m_pFormat || !m_pFormat->ulSamplesPerSec)
        return 2000;
    // Three blocks in milliseconds, multiplied in 64 bits: 3000 * 2048 / 44100 is 139. The test
    // above keeps a zero rate out of the division.
    return uint32_t(3000ull * m_ulBlockSamplesPerChannel / m_pFormat->ulSamplesPerSec);
}
