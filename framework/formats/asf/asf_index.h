// The seek index of an ASF file: per ASF stream, a table of equally spaced slots mapping a
// presentation time (milliseconds, preroll included) to the file offset of a data packet from
// which the stream can be decoded. Filled from the packets the reader parses and from the
// index objects behind the Data Object; all tables together stay within 64 KiB.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/formats/asf/asf_index_objects.h"
#include "framework/formats/asf/asf_packet.h"

struct CQZASFIndexEntry {
    uint32_t m_ulTime;
    // Every bit set: an empty slot.
    uint64_t m_ullOffset;
};

class CQZASFIndex {
public:
    CQZASFIndex() = default;
    ~CQZASFIndex();
    CQZASFIndex(const CQZASFIndex&) = delete;
    CQZASFIndex& operator=(const CQZASFIndex&) = delete;

    // The parameters object, when given, sets the entry interval (one reference is kept).
    QZRESULT Init(uint32_t ulStreamCount, const uint16_t* pStreamNumbers, uint32_t ulDuration, uint32_t ulPreroll,
                  uint64_t ullDataStart, CQZASFIndexParametersObject* pParameters);
    QZRESULT SetWMStreamType(uint16_t unStreamNumber, uint32_t ulType);
    QZRESULT SetIndexEntry(uint16_t unStreamNumber, uint32_t ulTime, uint64_t ullOffset);
    // Entries for the packet's audio (and other non-video) payloads and its video key frames.
    QZRESULT AddASFPacketToIndex(const CQZASFPacket* pPacket);
    QZRESULT ImportSimpleIndexObject(const CQZASFTopLevelSimpleIndexObject* pObject, uint16_t unStreamNumber,
                                     uint32_t ulPacketSize);
    QZRESULT ImportIndexObject(const CQZASFTopLevelIndexObject* pObject);
    // The entry at or before the time; beyond the latest entry only when bNearest is set.
    bool LookupIndexEntry(uint16_t unStreamNumber, uint32_t ulTime, bool bNearest, uint32_t* pulEntryTime,
                          uint64_t* pullOffset) const;
    // An offset below ullOffset from an entry before the time.
    bool LookupPreviousFileOffset(uint16_t unStreamNumber, uint32_t ulTime, uint64_t& ullOffset) const;

    uint32_t GetEntryInterval() const { return m_ulEntryInterval; }
    uint32_t GetSlotCount() const { return m_ulSlotCount; }

private:
    QZRESULT InitializeTables();
    void FreeTables();

    uint32_t m_ulStreamCount = 0;
    std::unique_ptr<uint16_t[]> m_pStreamNumbers;
    uint16_t m_unLargestStreamNumber = 0;
    uint32_t m_ulDuration = 0;
    uint32_t m_ulPreroll = 0;
    uint64_t m_ullDataStart = 0;
    CQZASFIndexParametersObject* m_pParameters = nullptr;
    std::unique_ptr<uint32_t[]> m_pStreamTypes;
    uint32_t m_ulEntryInterval = 0;
    uint32_t m_ulSlotCount = 0;
    // Per stream number; only the streams given at Init have a table.
    std::unique_ptr<std::unique_ptr<CQZASFIndexEntry[]>[]> m_pTables;
    // Per stream number: the largest time and the largest offset stored, kept apart.
    std::unique_ptr<CQZASFIndexEntry[]> m_pLatest;
};
