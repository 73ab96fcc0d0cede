/*
 * Turns RTP packets into media packets in three queues: m_input holds packets, m_deinterleave
 * holds parsed access units in order, and m_output holds what is ready for the caller. SetPacket
 * only queues and counts complete groups; the work happens when CreateMediaPacket pulls, through
 * ProduceGroup and ReapMediaPacket. A group is the run of packets with one time, ended early by
 * rule number 1. Each parsed unit holds its own reference to the buffer it points into. The stream
 * header and sampling rate have to be set before SetAUDuration, which converts between their two
 * clocks.
 */
#include "framework/renderers/audio/payload/mp4g_payload_format.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/sources/sdp_chunk_parser.h"

namespace {

// MSB-first reader over a payload that refuses to read past its limit (in bits).
class CLimitedBits {
public:
    // Both positions count bits from pData, and the end bit itself is not readable.
    CLimitedBits(const uint8_t* pData, uint64_t ulStartBit, uint64_t ulEndBit)
        : m_pData(pData), m_ulPos(ulStartBit), m_ulEnd(ulEndBit)
    {
    }
    bool Read(uint32_t ulBits, uint32_t& ulValue)
    {
        ulValue = 0;
        // The position is 64 bits wide, so adding the width cannot wrap. A width of 0 succeeds
        // with the value 0, which is how index fields absent from the configuration are read.
        if (ulBits > 32 || m_ulPos + ulBits > m_ulEnd)
            return false;
        // The upper bits of the position pick the byte and the low three the bit: position 17 is
        // byte 2, shifted right by 6.
        for (uint32_t i = 0; i < ulBits; ++i, ++m_ulPos)
            ulValue = (ulValue << 1) | ((m_pData[m_ulPos >> 3] >> (7 - (m_ulPos & 7))) & 1u);
        return true;
    }
    uint64_t Position() const { return m_ulPos; }

private:
    const uint8_t* m_pData;
    uint64_t m_ulPos;
    uint64_t m_ulEnd;
};

bool IsAcceptedMimeType(const std::string& mime)
{
    static const char* const kTypes[] = {"audio/mpeg4-generic", "audio/mpeg4-simple-A2", "audio/x-ewlf-mpeg4-generic",
                                         "video/mpeg4-generic"};
    for (const char* type : kTypes) {
        if (strcasecmp(mime.c_str(), type) == 0)
            return true;
    }
    return false;
}

void ReleaseUnit(MP4GPayloadFormat::CAUPacket& unit)
{
    if (unit.buffer)
        unit.buffer->Release();
    // Clearing the pointer makes a second release of the same unit do nothing.
    unit.buffer = nullptr;
}

uint8_t* BufferEnd(IQZBuffer* pBuffer) { return pBuffer->GetBuffer() + pBuffer->GetSize(); }

} // namespace

QZRESULT MP4GPayloadFormat::CFormatConfig::Init(IQZValues* pFmtp, const char* pszMimeType)
{
    if (!pFmtp)
        return QZR_FAIL;
    // A missing stream type is taken from the MIME type's major part: 5 for audio, 4 for video.
    // Another major part fails the configuration.
    if (QZ_FAILED(pFmtp->GetPropertyULONG32("FMTPstreamtype", streamType))) {
        if (strncasecmp(pszMimeType, "audio/", 6) == 0)
            streamType = 5;
        else if (strncasecmp(pszMimeType, "video/", 6) == 0)
            streamType = 4;
        else
            return QZR_FAIL;
    }
    // This property is required; without it the header is refused.
    QZRESULT res = pFmtp->GetPropertyULONG32("FMTPprofile-level-id", profileLevelId);
    if (QZ_FAILED(res))
        return res;
    bool found = false;
    std::string text = PayloadHeaderText(pFmtp, "FMTPconfig", found);
    if (!found) {
        // The configuration may be stored as a number when its text is all digits, so the number
        // 1210 is turned back into "1210" before it is decoded as hexadecimal.
        uint32_t number = 0;
        res = pFmtp->GetPropertyULONG32("FMTPconfig", number);
        if (QZ_FAILED(res))
            return res;
        text = std::to_string(long(number));
    }
    const std::string modeText = PayloadHeaderText(pFmtp, "FMTPmode", found);
    // An unknown or missing mode becomes 0 and is not an error.
    mode = modeText == "A0" ? 1 : modeText == "A1" ? 2 : modeText == "A2" ? 3 : 0;
    constantSize = PayloadHeaderNumber(pFmtp, "FMTPConstantSize");
    constantDuration = PayloadHeaderNumber(pFmtp, "FMTPConstantDuration");
    sizeLength = PayloadHeaderNumber(pFmtp, "FMTPSizeLength");
    indexLength = PayloadHeaderNumber(pFmtp, "FMTPIndexLength");
    indexDeltaLength = PayloadHeaderNumber(pFmtp, "FMTPIndexDeltaLength");
    ctsDeltaLength = PayloadHeaderNumber(pFmtp, "FMTPCTSDeltaLength");
    dtsDeltaLength = PayloadHeaderNumber(pFmtp, "FMTPDTSDeltaLength");
    auxDataSizeLength = PayloadHeaderNumber(pFmtp, "FMTPAuxDataSizeLength");
    profile = PayloadHeaderNumber(pFmtp, "FMTPProfile");
    // Fields wider than 32 bits cannot be read into the records.
    if (sizeLength > 32 || indexLength > 32 || indexDeltaLength > 32 || ctsDeltaLength > 32 || dtsDeltaLength > 32 ||
        auxDataSizeLength > 32)
        return QZR_FAIL;
    // This decides whether a payload starts with the two-byte header length. The auxiliary length
    // does not count, since that section lies outside the AU headers.
    hasAUHeaders = sizeLength || indexLength || indexDeltaLength || ctsDeltaLength || dtsDeltaLength;
    return FmtpConfigBytes(std::move(text), config);
}

QZRESULT MP4GPayloadFormat::Build(IMP4APayloadFormat*& pOut) { return BuildPayloadFormat<MP4GPayloadFormat>(pOut); }

MP4GPayloadFormat::~MP4GPayloadFormat()
{
    FreeQueues();
}

QZRESULT MP4GPayloadFormat::Init(IUnknown* pContext, int packetizeMode)
{
    m_converter.ReInit(CQZTimestampConverterFXP::CT_EXPLICIT, m_ulTimeBase, m_ulTimeBase);
    return CPacketClockPayloadFormat::Init(pContext, packetizeMode);
}

void MP4GPayloadFormat::FreeQueues()
{
    FreeHeldPackets();
    // Queued units own a buffer reference each, which clearing the deque alone would leak.
    for (CAUPacket& unit : m_deinterleave)
        ReleaseUnit(unit);
    m_deinterleave.clear();
}

// The configuration, clocks and AU duration stay, so packets can follow without a new header. The
// last delivered time and index also stay, but they are not read until m_bDelivered is set again.
QZRESULT MP4GPayloadFormat::Reset()
{
    FreeQueues();
    m_bWaiting = false;
    m_bDelivered = false;
    m_bFlushed = false;
    m_ulCompleteGroups = 0;
    m_bNewGroup = true;
    m_converter.setAnchor(0, 0);
    return QZR_OK;
}

QZRESULT MP4GPayloadFormat::SetStreamHeader(IQZValues* pHeader)
{
    const QZRESULT kept = KeepStreamHeader(pHeader);
    // A packetizer only keeps the header; the MIME type and parameters matter just for unpacking.
    if (QZ_FAILED(kept) || m_bPacketizer)
        return kept;
    bool found = false;
    const std::string mime = PayloadHeaderText(pHeader, "MimeType", found);
    if (!found || !IsAcceptedMimeType(mime))
        return QZR_FAIL;
    return ReadConfig(pHeader, mime.c_str());
}

QZRESULT MP4GPayloadFormat::ReadConfig(IQZValues* pHeader, const char* pszMimeType)
{
    QZRESULT res = QZR_FAIL;
    // SDPData comes first and PayloadParameters is the fallback, also when SDPData is there but
    // cannot be parsed or configured. The last attempt's result is the one returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool found = false;
        std::string text;
        if (attempt == 0) {
            text = PayloadHeaderText(pHeader, "SDPData", found);
        } else {
            text = PayloadHeaderText(pHeader, "PayloadParameters", found);
            // The bare parameters are wrapped as an SDP line for the same parser: "config=1210"
            // becomes "a=fmtp:0 config=1210" with a line end. The payload number 0 is only a
            // filler.
            text = "a=fmtp:0 " + text + "\n";
        }
        if (!found) {
            res = QZR_FAIL;
            continue;
        }
        IQZValues* fmtp = nullptr;
        res = SDPParseChunk(text.c_str(), uint32_t(text.size()), fmtp, m_pFactory, kSDPChunkFormat, false);
        if (QZ_SUCCEEDED(res)) {
            res = m_config.Init(fmtp, pszMimeType);
            fmtp->Release();
        }
        if (QZ_SUCCEEDED(res))
            break;
    }
    if (QZ_FAILED(res))
        return res;
    // The duration is in ticks of the packet clock; 0 leaves it for SetAUDuration to fill in.
    m_ulAUDuration = m_config.constantDuration;
    m_ulPacketClock = PayloadHeaderNumber(pHeader, "SamplesPerSecond");
    return QZR_OK;
}

QZRESULT MP4GPayloadFormat::SetPacket(IQZPacket* pPacket)
{
    if (m_bPacketizer)
        return QZR_NOTIMPL;
    if (!pPacket)
        return QZR_POINTER;
    // A lost packet is accepted but not queued. The gap shows later, as a jump in the unit indices
    // or as fragments that do not add up.
    if (pPacket->IsLost())
        return QZR_OK;
    NoteFirstPacket(pPacket);
    const uint32_t time = PacketTime(pPacket);
    // The first packet of a group only records its time. Later a changed time means the group
    // before is complete: times 0, 0, 1024 raise the count at the third packet.
    if (m_bNewGroup) {
        m_bNewGroup = false;
        m_ulNewestTime = time;
    } else if (time != m_ulNewestTime) {
        m_ulNewestTime = time;
        ++m_ulCompleteGroups;
    }
    // Rule number 1 completes the group at once. Setting m_bNewGroup keeps the next packet's
    // changed time from counting the same group again.
    if (pPacket->GetASMRuleNumber() == 1) {
        ++m_ulCompleteGroups;
        m_bNewGroup = true;
    }
    // The input queue's reference, which ProduceGroup gives back.
    pPacket->AddRef();
    m_input.push_back(pPacket);
    return QZR_OK;
}

// Only sets the flag; later CreateMediaPacket calls then take incomplete groups and stop waiting
// on times.
QZRESULT MP4GPayloadFormat::Flush()
{
    m_bFlushed = true;
    return QZR_OK;
}

// The duration of one access unit, converted from the packet clock to the time base in which units
// are timed.
uint32_t MP4GPayloadFormat::AUTimeStep() const { return PayloadRescale(m_ulAUDuration, m_ulTimeBase, m_ulPacketClock); }

// Appends the packet's units to the group's, or none of them on failure. Units from the group's
// earlier packets stay in the vector for the caller to release.
QZRESULT MP4GPayloadFormat::ParsePacketFragment(IQZPacket* pPacket, std::vector<CAUPacket>& units)
{
    const uint32_t t = PacketTime(pPacket);
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return QZR_FAIL;
    uint8_t* data = buffer->GetBuffer();
    const uint32_t size = buffer->GetSize();
    QZRESULT res = QZR_OK;
    std::vector<CAUPacket> parsed;
    uint64_t dataStart = 0;
    uint32_t headersBits = 0;
    if (!data || size == 0) {
        res = QZR_FAIL;
    } else if (m_config.hasAUHeaders) {
        if (size < 2) {
            res = QZR_FAIL;
        } else {
            headersBits = QZReadBE16(data);
            // The length counts bits, without its own two bytes, and is rounded up to whole bytes:
            // 32 bits of headers put the data at 2 + 4 = 6.
            dataStart = 2 + (uint64_t(headersBits) + 7) / 8;
            if (dataStart > size)
                res = QZR_FAIL;
        }
    }
    if (QZ_SUCCEEDED(res) && headersBits) {
        // The limit is the stated header length, so padding bits after the last header are not
        // read as another one.
        CLimitedBits bits(data, 16, 16 + uint64_t(headersBits));
        uint32_t firstIndex = 0;
        uint32_t index = 0;
        const uint32_t step = AUTimeStep();
        uint64_t offset = 0;
        while (bits.Position() < 16 + uint64_t(headersBits) && QZ_SUCCEEDED(res)) {
            // The limit also ends the loop when later headers take no bits, as with an index
            // length as the sole field.
            if (parsed.size() >= kMaxGroupEntries) {
                res = QZR_FAIL;
                break;
            }
            CAUPacket unit;
            uint32_t value = 0;
            bool ok = true;
            if (m_config.sizeLength)
                ok = bits.Read(m_config.sizeLength, unit.size);
            else
                unit.size = m_config.constantSize;
            // The first header carries the index itself and later ones the distance less one:
            // fields 0, 1, 1 give indices 0, 2, 4.
            if (parsed.empty()) {
                ok = ok && bits.Read(m_config.indexLength, value);
                firstIndex = index = value;
            } else {
                ok = ok && bits.Read(m_config.indexDeltaLength, value);
                index = index + value + 1;
            }
            unit.index = index;
            bool ctsGiven = false;
            if (m_config.ctsDeltaLength) {
                uint32_t flag = 0;
                ok = ok && bits.Read(1, flag);
                if (ok && flag) {
                    ok = bits.Read(m_config.ctsDeltaLength, value);
                    unit.cts = t + PayloadRescale(value, m_ulTimeBase, m_ulPacketClock);
                    ctsGiven = true;
                }
            }
            if (!ctsGiven) {
                // Without a stated time a unit is placed by its index: index 2 after a first index
                // of 0, at a step of 1024, is 2048 past the packet time. With a step of 0 later
                // units have no time of their own and are marked.
                const uint32_t delta = (index - firstIndex) * step;
                unit.cts = t + delta;
                unit.noTime = !parsed.empty() && delta == 0;
            }
            unit.dts = unit.cts;
            if (m_config.dtsDeltaLength) {
                uint32_t flag = 0;
                ok = ok && bits.Read(1, flag);
                if (ok && flag) {
                    ok = bits.Read(m_config.dtsDeltaLength, value);
                    int64_t delta = value;
                    // The field is two's complement in its own width: 62535 in 16 bits has its top
                    // bit set and becomes 62535 - 65536 = -3001.
                    if ((value >> (m_config.dtsDeltaLength - 1)) & 1u)
                        delta -= int64_t(1) << m_config.dtsDeltaLength;
                    // Half the clock is added with the sign of the delta, because integer division
                    // cuts toward zero; this rounds to the nearest tick on both sides. A packet
                    // clock of 0 leaves the delta as it is.
                    const int64_t scaled = m_ulPacketClock
                                               ? (delta * m_ulTimeBase + (delta >= 0 ? 1 : -1) * int64_t(m_ulPacketClock / 2)) /
                                                     int64_t(m_ulPacketClock)
                                               : delta;
                    unit.dts = unit.cts + uint32_t(int32_t(scaled));
                }
            }
            if (!ok) {
                res = QZR_FAIL;
                break;
            }
            // For now the pointer holds only an offset from the data start, which is not known
            // until the auxiliary section has been measured.
            unit.data = reinterpret_cast<uint8_t*>(uintptr_t(offset));
            offset += unit.size;
            parsed.push_back(unit);
        }
    }
    if (QZ_SUCCEEDED(res) && m_config.auxDataSizeLength) {
        CLimitedBits bits(data, dataStart * 8, uint64_t(size) * 8);
        uint32_t auxSize = 0;
        if (!bits.Read(m_config.auxDataSizeLength, auxSize))
            res = QZR_FAIL;
        else
            dataStart += (uint64_t(m_config.auxDataSizeLength) + auxSize + 7) / 8;
        if (dataStart > size)
            res = QZR_FAIL;
    }
    if (QZ_SUCCEEDED(res) && headersBits) {
        const uint64_t remaining = size - dataStart;
        for (CAUPacket& unit : parsed) {
            const uint64_t offset = uint64_t(uintptr_t(unit.data));
            // Only a lone unit may run past the payload: it is a fragment.
            if (offset > remaining || (offset + unit.size > remaining && parsed.size() > 1)) {
                res = QZR_FAIL;
                break;
            }
            unit.data = data + dataStart + offset;
        }
    } else if (QZ_SUCCEEDED(res)) {
        const uint32_t remaining = uint32_t(size - dataStart);
        // Without a constant size the whole remainder is one unit. Past the checks for remaining >
        // 0 below, h is never 0, so the division holds.
        const uint32_t h = m_config.constantSize ? m_config.constantSize : remaining;
        const uint32_t step = AUTimeStep();
        if (remaining > 0 && remaining < h) {
            CAUPacket unit;
            unit.cts = unit.dts = t;
            // The full size is stated although fewer bytes are here; AggregateFragments recognises
            // a fragment by this.
            unit.size = h;
            unit.data = data + dataStart;
            parsed.push_back(unit);
        } else if (remaining > 0) {
            // A remainder of 300 with a size of 100 gives three units, at t, t + step and t + 2 *
            // step.
            const uint32_t count = remaining / h;
            if (count > kMaxGroupEntries)
                res = QZR_FAIL;
            for (uint32_t j = 0; j < count && QZ_SUCCEEDED(res); ++j) {
                CAUPacket unit;
                unit.index = j;
                unit.cts = unit.dts = t + j * step;
                unit.noTime = j > 0 && j * step == 0;
                unit.size = h;
                unit.data = data + dataStart + uint64_t(j) * h;
                parsed.push_back(unit);
            }
        }
    }
    if (QZ_SUCCEEDED(res) && units.size() + parsed.size() > kMaxGroupEntries)
        res = QZR_FAIL;
    // References are taken only once the whole packet has passed, so a failure above has nothing
    // to undo.
    if (QZ_SUCCEEDED(res)) {
        for (CAUPacket& unit : parsed) {
            buffer->AddRef();
            unit.buffer = buffer;
            units.push_back(unit);
        }
    }
    buffer->Release();
    return res;
}

// Joins the group into one unit when its first unit states more bytes than its packet holds;
// otherwise it only checks the units' bounds. On failure the units are left as they were for the
// caller to release.
QZRESULT MP4GPayloadFormat::AggregateFragments(std::vector<CAUPacket>& units)
{
    if (units.empty())
        return QZR_OK;
    const CAUPacket& first = units.front();
    if (first.size <= uint64_t(BufferEnd(first.buffer) - first.data)) {
        // Units that are not fragments must lie inside their packets.
        for (const CAUPacket& unit : units) {
            if (unit.size > uint64_t(BufferEnd(unit.buffer) - unit.data))
                return QZR_FAIL;
        }
        return QZR_OK;
    }
    uint64_t sum = 0;
    for (const CAUPacket& unit : units)
        sum += uint64_t(BufferEnd(unit.buffer) - unit.data);
    // Fragments have to add up exactly: 1400 + 1600 matches a stated 3000, while 1400 + 1000 drops
    // the group.
    if (sum != first.size)
        return QZR_FAIL;
    IQZBuffer* joined = nullptr;
    QZRESULT res = CreateSizedBufferCCF(joined, m_pFactory, first.size, false, 0);
    if (QZ_FAILED(res) || !joined)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    uint8_t* out = joined->GetBuffer();
    for (const CAUPacket& unit : units) {
        const size_t length = size_t(BufferEnd(unit.buffer) - unit.data);
        memcpy(out, unit.data, length);
        out += length;
    }
    // Copied before the fragments are released, since first refers into the vector. The whole unit
    // takes its times and index from the first fragment, and the reference from the new buffer.
    CAUPacket whole = first;
    whole.buffer = joined;
    whole.data = joined->GetBuffer();
    for (CAUPacket& unit : units)
        ReleaseUnit(unit);
    units.assign(1, whole);
    return QZR_OK;
}

bool MP4GPayloadFormat::ComesAfter(const CAUPacket& a, const CAUPacket& b)
{
    if (a.noTime || b.noTime)
        return a.index > b.index;
    // The signed difference keeps the order across a wrap of the 32-bit time: 5 against 4294967291
    // gives 10, so 5 comes after.
    const int32_t delta = int32_t(a.dts - b.dts);
    return delta > 0 || (delta == 0 && a.index > b.index);
}

// Searches from the back, as new units mostly belong near the end, and inserts behind the first
// unit that does not come after this one. Equal units thus keep their arrival order.
void MP4GPayloadFormat::DeinterleaveAUPacket(const CAUPacket& unit)
{
    for (auto it = m_deinterleave.end(); it != m_deinterleave.begin();) {
        --it;
        if (!ComesAfter(*it, unit)) {
            m_deinterleave.insert(it + 1, unit);
            return;
        }
    }
    CAUPacket last;
    last.dts = m_ulLastCTS;
    last.index = m_ulLastIndex;
    last.noTime = m_bLastNoTime;
    // The unit precedes everything held. It goes to the front unless it is no later than the last
    // one delivered, in which case it goes to the back.
    if (!m_bDelivered || ComesAfter(unit, last))
        m_deinterleave.push_front(unit);
    else
        m_deinterleave.push_back(unit);
}

// Takes one group off the input, which must not be empty, and files its units for delivery. A
// group that fails is dropped whole.
QZRESULT MP4GPayloadFormat::ProduceGroup()
{
    std::vector<IQZPacket*> group;
    IQZPacket* first = m_input.front();
    m_input.pop_front();
    group.push_back(first);
    const uint32_t t0 = PacketTime(first);
    IQZPacket* last = first;
    while (last->GetASMRuleNumber() == 0 && !m_input.empty() && PacketTime(m_input.front()) == t0) {
        last = m_input.front();
        m_input.pop_front();
        group.push_back(last);
    }
    // After a flush a group can be taken that was never counted as complete, so the count may
    // already be 0.
    if (m_ulCompleteGroups)
        --m_ulCompleteGroups;
    QZRESULT res = group.size() > kMaxGroupEntries ? QZR_FAIL : QZR_OK;
    std::vector<CAUPacket> units;
    for (IQZPacket* packet : group) {
        if (QZ_SUCCEEDED(res))
            res = ParsePacketFragment(packet, units);
        // Each packet is released even after a failure; parsed units keep the buffers alive
        // through their own references.
        packet->Release();
    }
    if (QZ_SUCCEEDED(res))
        res = AggregateFragments(units);
    if (QZ_FAILED(res)) {
        for (CAUPacket& unit : units)
            ReleaseUnit(unit);
        return res;
    }
    for (const CAUPacket& unit : units)
        DeinterleaveAUPacket(unit);
    return QZR_OK;
}

bool MP4GPayloadFormat::FindWaitTime()
{
    m_bWaiting = false;
    // Units without a time are passed over, so they wait on the first timed unit in the queue.
    for (const CAUPacket& unit : m_deinterleave) {
        if (!unit.noTime) {
            m_bWaiting = true;
            m_ulWaitTime = unit.cts;
            break;
        }
    }
    return m_bWaiting;
}

QZRESULT MP4GPayloadFormat::ReapMediaPacket()
{
    if (m_deinterleave.empty())
        return QZR_NO_DATA;
    while (!m_deinterleave.empty()) {
        if (!m_bWaiting && !m_bFlushed)
            FindWaitTime();
        CAUPacket& head = m_deinterleave.front();
        const bool next = m_bDelivered && m_config.indexLength && head.index == m_ulLastIndex + 1;
        // The head leaves when packet times have reached the wait time, when it directly follows
        // the last index, or after a flush. With 0, 2, 4 held at newest time 0, unit 0 leaves and
        // 2 waits; once 1 arrives, 1 and 2 leave by index.
        const bool release = (m_bWaiting && int32_t(m_ulNewestTime - m_ulWaitTime) >= 0) || next || m_bFlushed;
        if (!release)
            break;
        auto* packet = new (std::nothrow) CMediaPacket;
        // Nothing has changed yet, so the unit stays at the head for the next call.
        if (!packet)
            return QZR_OUTOFMEMORY;
        packet->SetBuffer(head.buffer, head.data, head.buffer->GetSize(), head.size, MDPCKT_USES_IQZBUFFER_FLAG);
        packet->time = head.cts;
        // An untimed unit leaves the wait in place for the timed unit it was found on; a timed one
        // ends it, and the next round looks for a new one.
        if (head.noTime)
            packet->flags |= MP4A_NO_TIME;
        else
            m_bWaiting = false;
        if (m_bDelivered && !next)
            packet->flags |= MP4A_FOLLOWS_LOSS;
        m_bDelivered = true;
        m_bLastNoTime = head.noTime;
        m_ulLastCTS = head.cts;
        m_ulLastIndex = head.index;
        m_output.push_back(packet);
        // The queue's reference is given up here, after the last reads of head and before
        // pop_front ends it.
        ReleaseUnit(head);
        m_deinterleave.pop_front();
    }
    return QZR_OK;
}

QZRESULT MP4GPayloadFormat::CreateMediaPacket(CMediaPacket*& pOut)
{
    pOut = nullptr;
    QZRESULT res = QZR_OK;
    if (m_output.empty()) {
        // Units held from before may have become due through newer packet times or a flush, so
        // they are tried before another group is parsed.
        ReapMediaPacket();
        // After the end of the stream what is held forms the last groups.
        while (m_output.empty() && !m_input.empty() && (m_ulCompleteGroups > 0 || m_bFlushed)) {
            res = ProduceGroup();
            // Running out of memory is the one failure that stops the loop; a malformed group is
            // skipped and the next one tried.
            if (res == QZR_OUTOFMEMORY)
                return res;
            res = ReapMediaPacket();
            if (res == QZR_OUTOFMEMORY)
                return res;
        }
        // No packets means no complete groups, so a leftover count cannot make a later partial
        // group look complete.
        if (m_input.empty())
            m_ulCompleteGroups = 0;
    }
    if (m_output.empty())
        return m_bFlushed ? QZR_STREAM_DONE : QZR_NO_DATA;
    // The packet now belongs to the caller.
    pOut = m_output.front();
    m_output.pop_front();
    return QZR_OK;
}

QZRESULT MP4GPayloadFormat::SetSamplingRate(uint32_t ulRate)
{
    // Times already handed out are in the old base, so the rate is fixed once a packet has been
    // seen.
    if (m_bFirstPacketSeen)
        return QZR_UNEXPECTED;
    m_ulTimeBase = ulRate;
    return QZR_OK;
}

QZRESULT MP4GPayloadFormat::SetAUDuration(uint32_t ulDuration)
{
    // A duration from the stream's own parameters wins, and the call still succeeds.
    if (m_config.constantDuration)
        return QZR_OK;
    // Stored in packet clock ticks, the reverse of AUTimeStep, so both clocks must be set by now.
    m_ulAUDuration = PayloadRescale(ulDuration, m_ulPacketClock, m_ulTimeBase);
    return QZR_OK;
}
