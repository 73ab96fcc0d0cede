// Turns the payloads of parsed ASF data packets into engine packets, one per complete media
// object: payloads of unsubscribed sub-streams and those before a seek's key frame or index
// position are dropped, split objects are put together, and an object that can never be
// completed gives a lost packet for its group. Packets carry the group index as their stream
// number and the sub-stream's rule number and flags.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/formats/asf/asf_packet.h"
#include "framework/formats/asf/asf_stream_info.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/unknown.h"

class CQZASFDepacketizer {
public:
    // The groups and both maps (by ASF stream number, 0xFF for none) belong to the reader.
    CQZASFDepacketizer(IUnknown* pContext, CQZStreamInfo* pGroups, uint32_t ulGroupCount, const uint8_t* pStreamToGroup,
                       const uint8_t* pStreamToSubStream, uint32_t ulMapSize);
    ~CQZASFDepacketizer();
    CQZASFDepacketizer(const CQZASFDepacketizer&) = delete;
    CQZASFDepacketizer& operator=(const CQZASFDepacketizer&) = delete;

    // Feeds every payload of the packet; the first failure stops.
    QZRESULT AddASFPacket(CQZASFPacket* pPacket);
    uint32_t GetNumOutputPacketsAvailable() const;
    // The oldest finished packet with its reference; QZR_FAIL when there is none.
    QZRESULT GetNextOutputPacket(IQZPacket*& pPacket);
    // Forgets the finished packets and the pending fragments.
    void Reset();

private:
    // A piece of a finished object's buffer: one per fragment it was made of.
    struct Segment {
        uint32_t ulOffset;
        uint32_t ulLength;
    };

    QZRESULT AddASFPayload(const CQZASFPayload& payload);
    QZRESULT CheckForIncompletePayload(uint8_t ucStreamNumber, uint16_t unGroup);
    QZRESULT CheckForCompletePayload(uint8_t ucStreamNumber, uint32_t ulObjectNumber, uint16_t unGroup,
                                     uint16_t unSubStream);
    // Removes the pending fragments of the object and keeps their records for reuse.
    void DropFragments(uint8_t ucStreamNumber, uint32_t ulObjectNumber);
    // The packet of a finished object: its times and key flag from the payload, its data the
    // bytes of the buffer from the offset.
    QZRESULT ProcessCompletePayload(const CQZASFPayload& payload, IQZBuffer* pBuffer, uint32_t ulDataOffset,
                                    uint32_t ulDataLength, const Segment* pSegments, uint32_t ulSegmentCount,
                                    uint16_t unGroup, uint16_t unSubStream);
    QZRESULT ProduceLossPacket(uint16_t unGroup);
    QZRESULT AppendFinished(IQZPacket* pPacket);

    IUnknown* m_pContext;
    // The context's class factory, asked once.
    IQZCommonClassFactory* m_pFactory = nullptr;
    CQZStreamInfo* m_pGroups;
    uint32_t m_ulGroupCount;
    // IQZPacket items, one reference each.
    std::deque<IQZPacket*> m_Finished;
    // The fragments of unfinished objects in arrival order, and records kept for reuse.
    std::vector<std::unique_ptr<CQZASFPayload>> m_Pending;
    std::vector<std::unique_ptr<CQZASFPayload>> m_Spare;
    // The fragments of the object being checked and its segments; kept so that their storage
    // is reused packet to packet.
    std::vector<const CQZASFPayload*> m_Fragments;
    std::vector<Segment> m_Segments;
    const uint8_t* m_pStreamToGroup;
    const uint8_t* m_pStreamToSubStream;
    uint32_t m_ulMapSize;
};
