// The AMR and AMR-WB RTP depacketizer (RFC 3267): bandwidth-efficient or octet-aligned payloads,
// with CRC octets, robust sorting, interleaving and up to 6 channels, become frame blocks (one
// storage-form frame per channel) handed to a callback in time order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/renderers/audio/payload/amr_frame_info.h"

class Bitstream;

// The table of contents of one payload: frame type and quality bit per entry.
class AMRTOCInfo {
public:
    void Clear()
    {
        m_types.clear();
        m_quality.clear();
    }
    void Add(uint8_t ucType, uint8_t ucQuality)
    {
        m_types.push_back(ucType);
        m_quality.push_back(ucQuality);
    }
    uint32_t Length() const { return uint32_t(m_types.size()); }
    uint8_t Type(uint32_t i) const { return m_types[i]; }
    uint8_t Quality(uint32_t i) const { return m_quality[i]; }

private:
    std::vector<uint8_t> m_types;
    std::vector<uint8_t> m_quality;
};

// Frame blocks of one payload or interleave group; a block of size 0 is empty.
class AMRBlockBuffer {
public:
    void SetBlockSize(uint32_t ulBytes) { m_ulBlockSize = ulBytes; }
    // Grows the storage to the count (it never shrinks) and empties every block.
    void SetBlockCount(uint32_t ulCount);
    uint32_t BlockCount() const { return m_ulCount; }
    uint32_t BlockSize() const { return m_ulBlockSize; }
    uint8_t* Block(uint32_t i) { return m_storage.data() + size_t(i) * m_ulBlockSize; }
    uint32_t& Size(uint32_t i) { return m_sizes[i]; }

private:
    uint32_t m_ulCount = 0;
    uint32_t m_ulBlockSize = 0;
    std::vector<uint8_t> m_storage;
    std::vector<uint32_t> m_sizes;
};

// Where each frame of a robustly sorted payload puts its speech octets, round by round.
class AMRRobustSortingItr {
public:
    struct Entry {
        uint32_t block;
        uint32_t offset;  // of the next speech byte inside the block
        uint32_t left;    // speech bytes still to place
    };
    void Add(const Entry& entry) { m_entries.push_back(entry); }
    // The next entry to take an octet: every frame with one left in TOC order, round after round.
    Entry* Next();

private:
    std::vector<Entry> m_entries;
    size_t m_current = 0;
    bool m_bMore = false;
};

class AMRDepack {
public:
    static constexpr uint32_t kMaxChannels = 6;
    using BlockCallback = void (*)(void* pUser, uint32_t ulTime, const uint8_t* pBlock, uint32_t ulSize,
                                   bool bFollowsLoss);

    bool Init(uint32_t ulFlavor, bool bOctetAlign, uint32_t ulModeSet, uint32_t ulModeChangePeriod,
              uint32_t ulModeChangeNeighbor, uint32_t ulMaxPtime, bool bCRC, bool bRobustSorting,
              uint32_t ulInterleaving, uint32_t ulPtime, uint32_t ulChannels, BlockCallback callback, void* pUser);
    bool OnPacket(uint32_t ulTime, const uint8_t* pPayload, uint32_t ulSize);
    bool OnLoss(uint32_t ulCount);
    bool Flush();
    bool Reset();
    // The frame duration in clock units for this sampling rate.
    void SetTSSampleRate(uint32_t ulRate) { m_ulFrameDuration = ulRate * CAMRFrameInfo::zm_frameDuration / 1000; }

private:
    bool ReadTOC(Bitstream& bits);
    bool SkipCRCInfo(Bitstream& bits);
    bool AcceptsType(uint8_t ucType) const;
    bool GetFrameBlock(Bitstream& bits, uint32_t ulBlock, uint32_t ulFirstEntry);
    bool GetSortedFrameBlocks(Bitstream& bits, uint32_t ulBlocks, uint32_t ulStart, uint32_t ulStep);
    void DispatchBlocks(uint32_t ulTime);

    uint32_t m_ulFlavor = AMR_NARROW_BAND;
    uint32_t m_ulFrameDuration = 160;
    bool m_bOctetAlign = false;
    uint32_t m_ulModeSet = 0x81FF;
    bool m_bCRC = false;
    bool m_bRobustSorting = false;
    uint32_t m_ulInterleaving = 0;
    uint32_t m_ulPtime = 0;
    uint32_t m_ulChannels = 1;
    BlockCallback m_callback = nullptr;
    void* m_pUser = nullptr;
    bool m_bPendingLoss = false;
    bool m_bDeliveredBefore = false;
    uint32_t m_ulLastTime = 0;
    uint32_t m_ulPosition = 0;
    uint32_t m_ulGroupSize = 0;
    uint32_t m_ulBlocksPerPacket = 0;
    uint32_t m_ulBaseTime = 0;
    AMRTOCInfo m_toc;
    AMRBlockBuffer m_blocks;
};
