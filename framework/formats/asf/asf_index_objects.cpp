/*
 * Parses the bodies of the index objects and index parameters objects into plain fields and
 * vectors. Each Unpack reads its fixed fields through a cursor, checks that the announced records
 * can fit in the remaining bytes where it makes that check, then sizes an array and fills it. An
 * index object hands its cursor state to one block after another, so every block starts where the
 * previous one ended. Records read before a failure are kept, so callers must look at the result
 * and not at the vectors alone.
 */
#include "framework/formats/asf/asf_index_objects.h"

namespace {

// Shared by the index object and the parameters object. The array gets its full size first, so
// after a short read the specifiers not reached keep their defaults.
QZRESULT IndexReadSpecifiers(CQZASFCursor& cursor, uint16_t unCount, std::vector<CQZASFIndexSpecifier>& specifiers)
{
    QZRESULT res = ResetASFArray(specifiers, unCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFIndexSpecifier& specifier : specifiers) {
        if (!cursor.Read(specifier.m_unStreamNumber) || !cursor.Read(specifier.m_unIndexType))
            break;
    }
    return cursor.Result();
}

}  // namespace

QZRESULT CQZASFTopLevelSimpleIndexObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    // Chaining with && stops at the first failed read; Ok() below then tells whether the header is
    // complete.
    cursor.Read(m_FileID) && cursor.Read(m_ullIndexEntryTimeInterval) && cursor.Read(m_ulMaximumPacketCount) &&
        cursor.Read(m_ulIndexEntriesCount);
    // Zero entries is a valid, empty index and returns success.
    if (!cursor.Ok() || m_ulIndexEntriesCount == 0)
        return cursor.Result();
    // An entry takes 6 bytes.
    if (!cursor.RecordsFit(m_ulIndexEntriesCount, 6))
        return cursor.Result();
    // Allocated only after the size check, so a count of 0xFFFFFFFF in a short object is refused
    // without reserving memory.
    QZRESULT res = ResetASFArray(m_IndexEntries, m_ulIndexEntriesCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFSimpleIndexEntry& entry : m_IndexEntries) {
        if (!cursor.Read(entry.m_ulPacketNumber) || !cursor.Read(entry.m_unPacketCount))
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFTopLevelIndexObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    cursor.Read(m_ulIndexEntryTimeInterval) && cursor.Read(m_unIndexSpecifiersCount) &&
        cursor.Read(m_ulIndexBlocksCount);
    if (!cursor.Ok())
        return cursor.Result();
    if (m_unIndexSpecifiersCount) {
        QZRESULT res = IndexReadSpecifiers(cursor, m_unIndexSpecifiersCount, m_IndexSpecifiers);
        if (res != QZR_OK)
            return res;
    }
    // Without blocks there is nothing more to read, so an object with neither blocks nor
    // specifiers succeeds.
    if (m_ulIndexBlocksCount == 0)
        return QZR_OK;
    // Blocks without specifiers cannot be read; the first one would refuse.
    if (m_unIndexSpecifiersCount == 0)
        return QZR_UNEXPECTED;
    // A block holds at least its entry count and one position per specifier.
    const uint64_t ullMinBlockSize = 4 + 8 * uint64_t(m_unIndexSpecifiersCount);
    // With two specifiers a block takes at least 4 + 16 = 20 bytes, so 100 blocks need 2000 bytes
    // left.
    if (!cursor.RecordsFit(m_ulIndexBlocksCount, ullMinBlockSize))
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_IndexBlocks, m_ulIndexBlocksCount);
    if (res != QZR_OK)
        return res;
    uint64_t ullEntriesBefore = 0;
    for (CQZASFIndexBlock& block : m_IndexBlocks) {
        // UnpackInc depends on these values: the type decides whether timecodes are read, and the
        // specifier count sets the row length.
        block.m_ulObjectType = m_ulObjectType;
        block.m_unIndexSpecifiersCount = m_unIndexSpecifiersCount;
        block.m_ulIndexEntryTimeInterval = m_ulIndexEntryTimeInterval;
        block.m_ulFirstEntryNumber = uint32_t(ullEntriesBefore);
        block.m_ullBasePosition = m_ullBasePosition;
        // Passing pointers to the cursor's own state lets the block advance it past the bytes it
        // used.
        res = block.UnpackInc(cursor.CursorPointer(), cursor.RemainingPointer());
        if (res != QZR_OK)
            return res;
        ullEntriesBefore += block.m_ulIndexEntryCount;
    }
    return QZR_OK;
}

// The caller's position and remaining length are written back after a failed read as well; only
// the two early returns leave them untouched.
QZRESULT CQZASFIndexBlock::UnpackInc(const uint8_t** ppCursor, uint32_t* pulRemaining)
{
    if (m_unIndexSpecifiersCount == 0)
        return QZR_UNEXPECTED;
    if (!ppCursor || !pulRemaining)
        return QZR_FAIL;
    CQZASFCursor cursor(*ppCursor, *pulRemaining);
    const bool bTimecodes = m_ulObjectType == QZ_ASF_Timecode_Index_Object;
    cursor.Read(m_ulIndexEntryCount);
    if (bTimecodes)
        cursor.Read(m_unTimecodeRange);
    QZRESULT res = cursor.Ok() ? ResetASFArray(m_BlockPositions, m_unIndexSpecifiersCount) : cursor.Result();
    for (size_t i = 0; res == QZR_OK && i < m_BlockPositions.size(); ++i) {
        if (!cursor.Read(m_BlockPositions[i]))
            res = cursor.Result();
    }
    if (res == QZR_OK && m_ulIndexEntryCount) {
        // An entry holds one offset per specifier, and a timecode in a timecode index.
        const uint64_t ullEntrySize = 4 * uint64_t(m_unIndexSpecifiersCount) + (bTimecodes ? 4 : 0);
        if (!cursor.RecordsFit(m_ulIndexEntryCount, ullEntrySize))
            res = cursor.Result();
        if (res == QZR_OK && bTimecodes)
            res = ResetASFArray(m_Timecodes, m_ulIndexEntryCount);
        // The product is formed in 64 bits, because a 32-bit count times a 16-bit count can exceed
        // 32 bits.
        if (res == QZR_OK)
            res = ResetASFArray(m_Offsets, uint64_t(m_ulIndexEntryCount) * m_unIndexSpecifiersCount);
        for (uint32_t e = 0; res == QZR_OK && e < m_ulIndexEntryCount; ++e) {
            if (bTimecodes)
                cursor.Read(m_Timecodes[e]);
            for (uint32_t s = 0; s < m_unIndexSpecifiersCount; ++s)
                cursor.Read(m_Offsets[size_t(e) * m_unIndexSpecifiersCount + s]);
            // Checked once per row, which ends the loop after the row that ran short.
            res = cursor.Result();
        }
    }
    *ppCursor = cursor.Position();
    *pulRemaining = cursor.Remaining();
    return res;
}

QZRESULT CQZASFIndexParametersObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    cursor.Read(m_ulIndexEntryTimeInterval) && cursor.Read(m_unIndexSpecifiersCount);
    if (!cursor.Ok() || m_unIndexSpecifiersCount == 0)
        return cursor.Result();
    return IndexReadSpecifiers(cursor, m_unIndexSpecifiersCount, m_IndexSpecifiers);
}
