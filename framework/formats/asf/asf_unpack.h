// Cursor readers shared by every ASF object: variable-width values, UTF-16LE strings kept as
// UTF-8, owned byte copies and the check that a count's records can fit in what remains. A
// cursor is a read position and a pointer to the bytes remaining; a successful read moves both,
// a failed one changes neither.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/formats/asf/asf_guids.h"
#include "framework/runtime/byte_cursor.h"
#include "framework/runtime/qz_result.h"

// An owned NUL-terminated UTF-8 string; null when the file gave none.
using QZASFString = std::unique_ptr<char[]>;
using QZASFBytes = std::vector<uint8_t>;

// Length type 0: absent (QZR_OK, the value untouched), 1: a byte, 2: 16 bits, 3: 32 bits, all
// little-endian and widened. QZR_FAIL for null pointers, a length type above 3 or too few bytes.
// Inline: every payload of every data packet reads several.
inline QZRESULT UnpackUINTxLEInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulLengthType,
                                 uint32_t* pulValue)
{
    if (!ppCursor || !pulRemaining || !pulValue || !*ppCursor || ulLengthType > 3)
        return QZR_FAIL;
    if (ulLengthType == 0)
        return QZR_OK;
    const uint32_t ulWidth = ulLengthType == 3 ? 4 : ulLengthType;
    if (*pulRemaining < ulWidth)
        return QZR_FAIL;
    const uint8_t* p = *ppCursor;
    uint32_t ulValue = p[0];
    if (ulWidth >= 2)
        ulValue |= uint32_t(p[1]) << 8;
    if (ulWidth == 4)
        ulValue |= uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    *pulValue = ulValue;
    *ppCursor = p + ulWidth;
    *pulRemaining -= ulWidth;
    return QZR_OK;
}

// Reads ulCount UTF-16LE code units into a new UTF-8 string, which ends at the first 0 unit. A
// count of 0 reads nothing and leaves the string as it was; fewer than 2 x count bytes fail
// without reading.
QZRESULT UnpackCStringFromUnicodeInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulCount,
                                     QZASFString* pString);

// Copies ulLength bytes into the owned field; 0 copies nothing. QZR_FAIL when fewer remain.
QZRESULT UnpackASFBytesInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulLength, QZASFBytes& bytes);

// QZR_FAIL when ulCount records of at least ulMinRecordSize bytes each would overrun the
// remaining bytes by far, so that no array is made for records the object cannot hold; a count
// only a little too large passes, and its records are read until the bytes end.
QZRESULT CheckASFRecordsFit(uint64_t ullCount, uint64_t ullMinRecordSize, uint32_t ulRemaining);

// A new array of ulCount value-initialised records, replacing the old; QZR_OUTOFMEMORY when it
// cannot be made.
template <class T>
QZRESULT ResetASFArray(std::vector<T>& records, uint64_t ullCount)
{
    records.clear();
    try {
        records.resize(ullCount);
    } catch (...) {
        records.clear();
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

// A count of 16-bit values followed by the values.
QZRESULT UnpackASFUINT16ArrayInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulCount,
                                 std::vector<uint16_t>& values);

// A cursor over an object body whose first failure sticks (see CQZByteCursor), which also reads
// the GUIDs, strings and byte copies of ASF objects.
class CQZASFCursor : public CQZByteCursor {
public:
    using CQZByteCursor::CQZByteCursor;
    using CQZByteCursor::Read;

    bool Read(QZASFGUID& value);
    // A value whose width a length type gives (see UnpackUINTxLEInc).
    bool ReadUINTx(uint32_t ulLengthType, uint32_t& value);
    bool ReadString(uint32_t ulCount, QZASFString& text);
    bool ReadBytes(uint32_t ulLength, QZASFBytes& bytes);
    // Sticks the check's failure: records of ulMinRecordSize bytes must fit ullCount times.
    bool RecordsFit(uint64_t ullCount, uint64_t ullMinRecordSize);
};
