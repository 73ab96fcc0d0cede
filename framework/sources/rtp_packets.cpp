/*
 * Parses RTP and compound RTCP packets, tracks the sequence numbers of one stream and writes
 * receiver reports from the result. The parsers check each length against the packet size before
 * reading what it covers. The tracker widens 16-bit sequence numbers to 32 bits, so that counts of
 * expected and lost packets survive the wrap, and BuildReceiverReport turns its totals into
 * figures for the interval since the previous report.
 */
#include "framework/sources/rtp_packets.h"

#include <algorithm>

#include "framework/runtime/big_endian.h"

namespace {

void PutBe32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

constexpr size_t kRecentCount = 64;

} // namespace

bool ParseRTPPacket(const uint8_t* pData, size_t size, QZRTPHeader& header)
{
    if (!pData || size < 12 || (pData[0] >> 6) != 2)
        return false;
    const size_t csrcCount = pData[0] & 0x0F;
    // The fixed header is 12 bytes and each CSRC adds 4, so two CSRCs put the next part at 20.
    size_t offset = 12 + 4 * csrcCount;
    if (offset > size)
        return false;
    if (pData[0] & 0x10) {
        if (offset + 4 > size)
            return false;
        // The extension's length field counts 32-bit words after its own 4-byte header: a value of
        // 1 means 8 bytes in all.
        size_t extension = 4 + 4 * static_cast<size_t>(QZReadBE16(pData + offset + 2));
        if (offset + extension > size)
            return false;
        offset += extension;
    }
    size_t padding = 0;
    if (pData[0] & 0x20) {
        // The last byte tells how many padding bytes there are, itself included, so 0 is invalid.
        // The header is filled only after this last check and stays untouched on failure.
        padding = pData[size - 1];
        if (padding == 0 || offset + padding > size)
            return false;
    }
    header.marker = (pData[1] & 0x80) != 0;
    header.payloadType = pData[1] & 0x7F;
    header.sequence = QZReadBE16(pData + 2);
    header.timestamp = QZReadBE32(pData + 4);
    header.ssrc = QZReadBE32(pData + 8);
    header.payloadOffset = offset;
    header.payloadLength = size - offset - padding;
    return true;
}

bool ParseRTCPPacket(const uint8_t* pData, size_t size, QZRTCPInfo& info)
{
    if (!pData)
        return false;
    size_t offset = 0;
    while (offset < size) {
        if (size - offset < 4 || (pData[offset] >> 6) != 2)
            return false;
        // The length field holds the words of the packet minus one, so even 0 advances by 4 bytes
        // and the loop ends.
        const size_t length = 4 * (static_cast<size_t>(QZReadBE16(pData + offset + 2)) + 1);
        if (length > size - offset)
            return false;
        const uint8_t type = pData[offset + 1];
        // 28 bytes cover the header, SSRC, NTP time, RTP time and two counters. Other types are
        // stepped over, and info keeps what earlier packets set.
        if (type == 200 && length >= 28) {
            info.hasSenderReport = true;
            info.senderSsrc = QZReadBE32(pData + offset + 4);
            info.ntpTime = (static_cast<uint64_t>(QZReadBE32(pData + offset + 8)) << 32) | QZReadBE32(pData + offset + 12);
            info.rtpTime = QZReadBE32(pData + offset + 16);
        } else if (type == 203) {
            info.bye = true;
        }
        offset += length;
    }
    return true;
}

QZRTPSequenceTracker::Arrival QZRTPSequenceTracker::Add(uint16_t sequence)
{
    ++m_ulReceived;
    if (!m_bStarted) {
        m_bStarted = true;
        m_unMax = sequence;
        m_ulBase = sequence;
        m_recent.push_back(sequence);
        ++m_ulNormal;
        return Arrival::kFirst;
    }
    // The 16-bit difference works across the wrap: after 65534, sequence 1 gives 3, a step
    // forward. Differences of 0x8000 and more count as behind.
    const uint16_t delta = static_cast<uint16_t>(sequence - m_unMax);
    uint32_t extended;
    Arrival arrival;
    if (delta != 0 && delta < 0x8000) {
        if (sequence < m_unMax)
            m_ulCycles += 0x10000;
        extended = m_ulCycles + sequence;
        arrival = delta == 1 ? Arrival::kInOrder : Arrival::kAfterGap;
        m_unMax = sequence;
    } else {
        // At or behind the highest seen: a packet seen before is a duplicate, else late.
        uint32_t cycles = sequence > m_unMax && m_ulCycles ? m_ulCycles - 0x10000 : m_ulCycles;
        extended = cycles + sequence;
        // A late packet from before the wrap belongs to the previous cycle: with 1 as highest and
        // one cycle counted, 65535 stays 65535 and does not become 131071.
        arrival = std::find(m_recent.begin(), m_recent.end(), extended) != m_recent.end() ? Arrival::kDuplicate
                                                                                          : Arrival::kLate;
    }
    if (arrival == Arrival::kDuplicate) {
        // Takes back the count made on entry, so duplicates cannot hide a loss.
        --m_ulReceived;
        ++m_ulDuplicate;
        return arrival;
    }
    if (arrival == Arrival::kLate)
        ++m_ulLate;
    else
        ++m_ulNormal;
    m_recent.push_back(extended);
    if (m_recent.size() > kRecentCount)
        m_recent.erase(m_recent.begin());
    return arrival;
}

uint32_t QZRTPSequenceTracker::Lost() const
{
    const uint32_t expected = Expected();
    return expected > m_ulReceived ? expected - m_ulReceived : 0;
}

std::string BuildReceiverReport(uint32_t ulOwnSsrc, uint32_t ulSourceSsrc, const QZRTPSequenceTracker& tracker,
                                QZReceiverReportState& state, uint32_t ulLastSR, uint32_t ulDelaySinceLastSR)
{
    std::string out;
    out.push_back(static_cast<char>(0x81));
    out.push_back(static_cast<char>(201));
    out.push_back(0);
    // Length in words minus one: the report has 32 bytes, 8 words.
    out.push_back(7);
    PutBe32(out, ulOwnSsrc);
    PutBe32(out, ulSourceSsrc);
    const uint32_t expected = tracker.Expected();
    const uint32_t expectedInterval = expected - state.expectedPrior;
    const uint32_t receivedInterval = tracker.Received() - state.receivedPrior;
    // The state moves on with each call, so build a report only when it will be sent.
    state.expectedPrior = expected;
    state.receivedPrior = tracker.Received();
    uint32_t fraction = 0;
    // Late packets can make more arrive in an interval than it expected; the fraction is then 0.
    if (expectedInterval > receivedInterval && expectedInterval)
        fraction = static_cast<uint32_t>((static_cast<uint64_t>(expectedInterval - receivedInterval) << 8) / expectedInterval);
    // The cumulative loss has 24 signed bits beside the fraction's 8, hence the cap at 0x7FFFFF.
    const uint32_t lost = std::min<uint32_t>(tracker.Lost(), 0x7FFFFF);
    PutBe32(out, (std::min<uint32_t>(fraction, 255) << 24) | lost);
    PutBe32(out, tracker.HighestExtended());
    PutBe32(out, 0);
    PutBe32(out, ulLastSR);
    PutBe32(out, ulDelaySinceLastSR);
    return out;
}
