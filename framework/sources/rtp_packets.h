// RTP and RTCP packets as the RTSP client engine receives and sends them: the RTP header
// with its payload, the sender reports and goodbyes of a compound RTCP packet, the receiver
// report the client sends back, and the per-stream sequence bookkeeping (order, loss,
// lateness, duplicates) that feeds the stream's statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QZRTPHeader {
    bool marker = false;
    uint8_t payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    // Where the payload lies in the packet, past CSRCs and extension, before the padding.
    size_t payloadOffset = 0;
    size_t payloadLength = 0;
};

// False for anything that is not a whole version-2 RTP packet.
bool ParseRTPPacket(const uint8_t* pData, size_t size, QZRTPHeader& header);

struct QZRTCPInfo {
    bool hasSenderReport = false;
    uint32_t senderSsrc = 0;
    uint64_t ntpTime = 0;
    uint32_t rtpTime = 0;
    bool bye = false;
};

// Walks a compound RTCP packet; false when a packet's length runs past the end.
bool ParseRTCPPacket(const uint8_t* pData, size_t size, QZRTCPInfo& info);

// The sequence bookkeeping of one stream, RFC 3550 style: extended sequence numbers,
// packets expected and lost, late (older than the highest seen) and duplicate packets.
class QZRTPSequenceTracker {
public:
    enum class Arrival { kInOrder, kAfterGap, kLate, kDuplicate, kFirst };
    Arrival Add(uint16_t sequence);

    uint32_t Received() const { return m_ulReceived; }
    // In order, the first packet included.
    uint32_t Normal() const { return m_ulNormal; }
    uint32_t Late() const { return m_ulLate; }
    uint32_t Duplicate() const { return m_ulDuplicate; }
    // Expected but not (yet) received; a late packet makes it smaller again.
    uint32_t Lost() const;
    uint32_t HighestExtended() const { return m_ulCycles + m_unMax; }
    bool Started() const { return m_bStarted; }
    uint32_t Expected() const { return m_bStarted ? HighestExtended() - m_ulBase + 1 : 0; }

private:
    bool m_bStarted = false;
    uint16_t m_unMax = 0;
    uint32_t m_ulCycles = 0;
    uint32_t m_ulBase = 0;
    uint32_t m_ulReceived = 0;
    uint32_t m_ulNormal = 0;
    uint32_t m_ulLate = 0;
    uint32_t m_ulDuplicate = 0;
    // The last packets seen, to tell a duplicate from a late one.
    std::vector<uint32_t> m_recent;
};

// A receiver report (RTCP type 201) with one report block for the source, from the
// tracker's figures since the previous report.
struct QZReceiverReportState {
    uint32_t expectedPrior = 0;
    uint32_t receivedPrior = 0;
};
std::string BuildReceiverReport(uint32_t ulOwnSsrc, uint32_t ulSourceSsrc, const QZRTPSequenceTracker& tracker,
                                QZReceiverReportState& state, uint32_t ulLastSR, uint32_t ulDelaySinceLastSR);
