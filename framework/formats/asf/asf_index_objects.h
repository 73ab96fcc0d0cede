// The index objects behind the Data Object (Simple Index, Index, Media Object Index and
// Timecode Index Objects with their blocks) and the three index parameters objects of the
// header extension.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/formats/asf/asf_object.h"
#include "framework/formats/asf/asf_unpack.h"

struct CQZASFSimpleIndexEntry {
    uint32_t m_ulPacketNumber = 0;
    uint16_t m_unPacketCount = 0;
};

class CQZASFTopLevelSimpleIndexObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    QZASFGUID m_FileID = QZASFGUID_NULL;
    // 100-nanosecond units.
    uint64_t m_ullIndexEntryTimeInterval = 0;
    uint32_t m_ulMaximumPacketCount = 0;
    uint32_t m_ulIndexEntriesCount = 0;
    std::vector<CQZASFSimpleIndexEntry> m_IndexEntries;
};

struct CQZASFIndexSpecifier {
    uint16_t m_unStreamNumber = 0;
    // 1 nearest past data packet, 2 nearest past media object, 3 nearest past cleanpoint.
    uint16_t m_unIndexType = 0;
};

class CQZASFIndexBlock {
public:
    // The owning object sets the first five fields before.
    QZRESULT UnpackInc(const uint8_t** ppCursor, uint32_t* pulRemaining);

    uint32_t m_ulObjectType = 0;
    uint16_t m_unIndexSpecifiersCount = 0;
    uint32_t m_ulIndexEntryTimeInterval = 0;
    uint32_t m_ulFirstEntryNumber = 0;
    uint64_t m_ullBasePosition = 0;
    uint32_t m_ulIndexEntryCount = 0;
    uint16_t m_unTimecodeRange = 0;
    std::vector<uint64_t> m_BlockPositions;
    std::vector<uint32_t> m_Timecodes;
    // The offset of specifier s in entry e is at e x specifiers count + s.
    std::vector<uint32_t> m_Offsets;
};

// The Index Object (type 4), and with its layout the Media Object Index (5) and Timecode Index
// (6) Objects.
class CQZASFTopLevelIndexObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Set by the reader before Unpack for an Index Object: the file position of the first packet.
    uint64_t m_ullBasePosition = 0;
    // Milliseconds; the entry count interval or the reserved field for the other two kinds.
    uint32_t m_ulIndexEntryTimeInterval = 0;
    uint16_t m_unIndexSpecifiersCount = 0;
    uint32_t m_ulIndexBlocksCount = 0;
    std::vector<CQZASFIndexSpecifier> m_IndexSpecifiers;
    std::vector<CQZASFIndexBlock> m_IndexBlocks;
};

class CQZASFIndexParametersObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint32_t m_ulIndexEntryTimeInterval = 0;
    uint16_t m_unIndexSpecifiersCount = 0;
    std::vector<CQZASFIndexSpecifier> m_IndexSpecifiers;
};
