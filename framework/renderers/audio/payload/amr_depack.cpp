/*
 * Turns one RTP payload at a time into frame blocks. Init fixes the layout; OnPacket then reads in
 * wire order: mode request, interleave fields, table of contents, CRCs, speech. Frames are rebuilt
 * in m_blocks, and DispatchBlocks passes the non-empty blocks to the callback: at once without
 * interleaving, otherwise when the group is full or when OnLoss or Flush ends it early.
 * m_ulGroupSize is non-zero just while a group is open, and m_ulPosition is the packet index
 * expected next. The rate given to SetTSSampleRate must match the clock of OnPacket's times,
 * because block times advance by the frame duration.
 */
#include "framework/renderers/audio/payload/amr_depack.h"

#include <algorithm>

#include "framework/codecs/audio/mpeg4/bitstream.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kAmrLogCategory = QZLogFuncArea("GENE");

// Reads of the payload's bits that refuse to run past its end.
bool ReadBits(Bitstream& bits, uint32_t ulBits, uint32_t& ulValue)
{
    ulValue = 0;
    if (bits.BitsLeft() < ulBits)
        return false;
    ulValue = bits.GetBits(ulBits);
    return true;
}

// ulBits into the bytes, left-aligned, the last byte's low bits zero.
bool ReadBitsInto(Bitstream& bits, uint32_t ulBits, uint8_t* pOut)
{
    if (bits.BitsLeft() < ulBits)
        return false;
    bits.GetBits(ulBits, pOut);
    return true;
}

bool SkipBits(Bitstream& bits, uint32_t ulBits)
{
    if (bits.BitsLeft() < ulBits)
        return false;
    // Bits are dropped in pieces of at most 32, so 40 bits go as 32 and then 8. The step uses the
    // same minimum as the body because ulBits has not changed in between.
    for (; ulBits > 0; ulBits -= std::min<uint32_t>(ulBits, 32))
        bits.GetBits(std::min<uint32_t>(ulBits, 32));
    return true;
}

} // namespace

void AMRBlockBuffer::SetBlockCount(uint32_t ulCount)
{
    if (ulCount > m_sizes.size()) {
        m_storage.resize(size_t(ulCount) * m_ulBlockSize);
        m_sizes.resize(ulCount);
    }
    m_ulCount = ulCount;
    // Sizes beyond the current count are cleared too, so a later, larger count finds no stale
    // block.
    std::fill(m_sizes.begin(), m_sizes.end(), 0u);
}

// Entries with 2 and 1 octets left come out as first, second, first, then null. The caller must
// lower left after each call, or the rounds would not end, and all entries must be added before
// the first call.
AMRRobustSortingItr::Entry* AMRRobustSortingItr::Next()
{
    for (;;) {
        if (m_current == m_entries.size()) {
            if (!m_bMore)
                return nullptr;
            m_current = 0;
            m_bMore = false;
        }
        Entry& entry = m_entries[m_current++];
        if (entry.left) {
            // The caller takes one octet after this returns, so just an entry with two or more
            // left calls for another round.
            m_bMore = m_bMore || entry.left > 1;
            return &entry;
        }
    }
}

bool AMRDepack::Init(uint32_t ulFlavor, bool bOctetAlign, uint32_t ulModeSet, uint32_t, uint32_t, uint32_t,
                     bool bCRC, bool bRobustSorting, uint32_t ulInterleaving, uint32_t ulPtime, uint32_t ulChannels,
                     BlockCallback callback, void* pUser)
{
    // Refusal comes before any member is changed, so the earlier setup survives. The flavour check
    // also bounds the table index used below.
    if (!callback || ulChannels > kMaxChannels || ulFlavor > AMR_WIDE_BAND)
        return false;
    m_ulFlavor = ulFlavor;
    m_ulModeSet = ulModeSet ? ulModeSet : 0x81FF;
    // CRCs, robust sorting and interleaving exist only in the octet-aligned mode.
    m_bOctetAlign = bOctetAlign || bCRC || bRobustSorting || ulInterleaving;
    m_bCRC = m_bOctetAlign && bCRC;
    m_bRobustSorting = m_bOctetAlign && bRobustSorting;
    m_ulInterleaving = m_bOctetAlign ? ulInterleaving : 0;
    m_ulPtime = ulPtime;
    m_ulChannels = ulChannels ? ulChannels : 1;
    m_callback = callback;
    m_pUser = pUser;
    // A block has room for the largest frame of each channel plus its header byte: narrow band
    // with two channels gives 2 * ((244 + 7) / 8 + 1) = 64 bytes.
    m_blocks.SetBlockSize(m_ulChannels * ((CAMRFrameInfo::zm_maxFrameBits[ulFlavor] + 7) / 8 + 1));
    m_blocks.SetBlockCount(0);
    return Reset();
}

bool AMRDepack::ReadTOC(Bitstream& bits)
{
    m_toc.Clear();
    uint32_t follows = 1;
    // An entry is a follow bit, four type bits and a quality bit, padded to an octet when aligned.
    // 0xBC reads as follow 1, type 7, quality 1; 0x3C is the same with follow 0 and ends the list.
    while (follows) {
        uint32_t type = 0;
        uint32_t quality = 0;
        if (!ReadBits(bits, 1, follows) || !ReadBits(bits, 4, type) || !ReadBits(bits, 1, quality) ||
            (m_bOctetAlign && !SkipBits(bits, 2))) {
            QZLog1(kAmrLogCategory, "Failed GetTOCInfo()");
            return false;
        }
        m_toc.Add(uint8_t(type), uint8_t(quality));
    }
    return true;
}

bool AMRDepack::SkipCRCInfo(Bitstream& bits)
{
    for (uint32_t i = 0; i < m_toc.Length(); ++i) {
        // Types 14 and 15 carry no speech and so have no CRC octet; skipping one for them would
        // shift the speech that follows.
        if (m_toc.Type(i) <= 13 && !SkipBits(bits, 8)) {
            QZLog1(kAmrLogCategory, "Failed SkipCRCInfo()");
            return false;
        }
    }
    return true;
}

bool AMRDepack::AcceptsType(uint8_t ucType) const
{
    // Wide band: its SID (9) and speech lost (14) frames are taken; the reserved types are not.
    if (m_ulFlavor == AMR_WIDE_BAND)
        return CAMRFrameInfo::zm_frameBits[AMR_WIDE_BAND][ucType] != CAMRFrameInfo::kInvalid;
    // Narrow band types 9 to 11 have sizes in the table but are still refused, so the table alone
    // cannot decide here.
    return ucType <= 8 || ucType == 15;
}

bool AMRDepack::GetFrameBlock(Bitstream& bits, uint32_t ulBlock, uint32_t ulFirstEntry)
{
    uint8_t* block = m_blocks.Block(ulBlock);
    // The block is written anew: until it is whole it is empty, so a refused payload leaves no
    // half-written frame in an open group.
    m_blocks.Size(ulBlock) = 0;
    uint32_t written = 0;
    for (uint32_t c = 0; c < m_ulChannels; ++c) {
        const uint8_t type = m_toc.Type(ulFirstEntry + c);
        if (!AcceptsType(type))
            return false;
        const uint32_t speechBits = CAMRFrameInfo::zm_frameBits[m_ulFlavor][type];
        const uint32_t speechBytes = (speechBits + 7) / 8;
        // The storage header puts the type in bits 3 to 6 and quality in bit 2: type 7 with
        // quality 1 gives 0x3C.
        block[written] = uint8_t(type << 3 | m_toc.Quality(ulFirstEntry + c) << 2);
        if (!ReadBitsInto(bits, speechBits, block + written + 1))
            return false;
        // Aligned frames end on an octet boundary: 244 speech bits fill 31 octets and leave 4
        // padding bits to skip before the next frame.
        if (m_bOctetAlign && !SkipBits(bits, speechBytes * 8 - speechBits))
            return false;
        written += 1 + speechBytes;
    }
    m_blocks.Size(ulBlock) = written;
    return written != 0;
}

bool AMRDepack::GetSortedFrameBlocks(Bitstream& bits, uint32_t ulBlocks, uint32_t ulStart, uint32_t ulStep)
{
    AMRRobustSortingItr itr;
    // The blocks stay empty until every octet of the payload is placed.
    std::vector<uint32_t> sizes;
    for (uint32_t k = 0; k < ulBlocks; ++k) {
        const uint32_t index = ulStart + k * ulStep;
        uint8_t* block = m_blocks.Block(index);
        uint32_t written = 0;
        for (uint32_t c = 0; c < m_ulChannels; ++c) {
            const uint32_t entry = k * m_ulChannels + c;
            const uint8_t type = m_toc.Type(entry);
            if (!AcceptsType(type))
                return false;
            const uint32_t speechBytes = (CAMRFrameInfo::zm_frameBits[m_ulFlavor][type] + 7) / 8;
            block[written] = uint8_t(type << 3 | m_toc.Quality(entry) << 2);
            // The offset starts behind the frame's header byte. A frame without speech is added
            // with nothing left, and the iterator passes over it.
            itr.Add({index, written + 1, speechBytes});
            written += 1 + speechBytes;
        }
        m_blocks.Size(index) = 0;
        sizes.push_back(written);
    }
    // The first octets of all frames come first, then the second octets, and so on; shorter frames
    // drop out of the later rounds.
    while (AMRRobustSortingItr::Entry* entry = itr.Next()) {
        uint32_t octet = 0;
        if (!ReadBits(bits, 8, octet))
            return false;
        m_blocks.Block(entry->block)[entry->offset++] = uint8_t(octet);
        --entry->left;
    }
    for (uint32_t k = 0; k < ulBlocks; ++k)
        m_blocks.Size(ulStart + k * ulStep) = sizes[k];
    // The padding bits of each frame's last octet are zero in the storage form.
    for (uint32_t k = 0; k < ulBlocks; ++k) {
        uint8_t* block = m_blocks.Block(ulStart + k * ulStep);
        uint32_t at = 0;
        for (uint32_t c = 0; c < m_ulChannels; ++c) {
            const uint32_t speechBits = CAMRFrameInfo::zm_frameBits[m_ulFlavor][(block[at] >> 3) & 15];
            const uint32_t speechBytes = (speechBits + 7) / 8;
            // Whole octets were copied, padding included. With 244 bits, 4 are used in the last
            // octet and the mask is 0xF0.
            if (speechBits % 8)
                block[at + speechBytes] &= uint8_t(0xFF << (8 - speechBits % 8));
            at += 1 + speechBytes;
        }
    }
    return true;
}

bool AMRDepack::OnPacket(uint32_t ulTime, const uint8_t* pPayload, uint32_t ulSize)
{
    if (!pPayload && ulSize)
        return false;
    Bitstream bits;
    bits.SetBuffer(pPayload, ulSize);
    if (!SkipBits(bits, m_bOctetAlign ? 8 : 4))
        return false;
    uint32_t ill = 0;
    uint32_t ilp = 0;
    // The index may not exceed the group's last one, and inside an open group it must be the
    // expected one. A refusal here leaves the group as it was.
    if (m_ulInterleaving && (!ReadBits(bits, 4, ill) || !ReadBits(bits, 4, ilp) || ilp > ill ||
                             (m_ulGroupSize && ilp != m_ulPosition)))
        return false;
    if (!ReadTOC(bits) || (m_bCRC && !SkipCRCInfo(bits)))
        return false;
    uint32_t start = 0;
    uint32_t step = 1;
    bool groupStart = false;
    if (m_ulInterleaving) {
        if (!m_ulGroupSize) {
            m_ulPosition = ilp;
            m_ulGroupSize = ill + 1;
            // The group's time is that of block 0, worked back from whichever packet opens it:
            // index 1 at time 32160 with 160 per frame gives 32000.
            m_ulBaseTime = ulTime - ilp * m_ulFrameDuration;
            groupStart = true;
        }
        start = m_ulPosition;
        step = m_ulGroupSize;
    }
    const uint32_t n = m_toc.Length() / m_ulChannels;
    if (!m_ulInterleaving) {
        m_blocks.SetBlockCount(n);
    } else if (groupStart) {
        // A group joined late starts on empty blocks too.
        m_ulBlocksPerPacket = n;
        // Sized just once per group, because doing it again would empty the blocks of earlier
        // packets.
        m_blocks.SetBlockCount(n * m_ulGroupSize);
    }
    // The opening packet sets the group's size. With 2 packets of 3 blocks there are 6; a second
    // packet with 4 blocks would reach 1 + 3 * 2 = 7 and is refused.
    if (n && start + (n - 1) * step >= m_blocks.BlockCount())
        return false;
    if (m_bRobustSorting) {
        if (!GetSortedFrameBlocks(bits, n, start, step))
            return false;
    } else {
        for (uint32_t k = 0; k < n; ++k) {
            if (!GetFrameBlock(bits, start + k * step, k * m_ulChannels))
                return false;
        }
    }
    if (!m_ulInterleaving) {
        DispatchBlocks(ulTime);
        return true;
    }
    // The position moves on just after a whole payload is accepted, so a refused packet's place
    // can still be filled.
    if (++m_ulPosition == m_ulGroupSize)
        DispatchBlocks(m_ulBaseTime);
    return true;
}

void AMRDepack::DispatchBlocks(uint32_t ulTime)
{
    uint32_t t = ulTime;
    for (uint32_t i = 0; i < m_blocks.BlockCount(); ++i, t += m_ulFrameDuration) {
        const uint32_t size = m_blocks.Size(i);
        // Time still advances over an empty block, and the next block delivered reports the gap.
        if (size == 0) {
            m_bPendingLoss = true;
            continue;
        }
        // The signed difference keeps the order right when the 32-bit clock wraps: 0x10 after
        // 0xFFFFFFF0 is 32 ahead. An equal time gives 0 and is dropped.
        if (!m_bDeliveredBefore || int32_t(t - m_ulLastTime) > 0) {
            m_callback(m_pUser, t, m_blocks.Block(i), size, m_bPendingLoss);
            m_bDeliveredBefore = true;
            m_ulLastTime = t;
        }
        m_bPendingLoss = false;
    }
    m_ulPosition = 0;
    m_ulGroupSize = 0;
}

bool AMRDepack::OnLoss(uint32_t ulCount)
{
    if (!m_ulInterleaving || !m_ulGroupSize) {
        m_bPendingLoss = true;
    } else if (ulCount < m_ulGroupSize - m_ulPosition) {
        // The lost packets' blocks stay empty, and the next packet must carry the index after
        // them. If the loss reaches the group's end, what has arrived is sent out.
        m_ulPosition += ulCount;
    } else {
        DispatchBlocks(m_ulBaseTime);
    }
    return true;
}

bool AMRDepack::Flush()
{
    if (m_ulInterleaving && m_ulGroupSize)
        DispatchBlocks(m_ulBaseTime);
    return true;
}

bool AMRDepack::Reset()
{
    m_ulBaseTime = 0;
    m_bPendingLoss = false;
    // Without this, a stream restarting at an earlier time would have its blocks dropped as late.
    // The settings from Init are kept.
    m_bDeliveredBefore = false;
    m_ulLastTime = 0;
    m_ulPosition = 0;
    m_ulGroupSize = 0;
    return true;
}
