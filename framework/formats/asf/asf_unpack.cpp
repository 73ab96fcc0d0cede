#include "framework/formats/asf/asf_unpack.h"

#include <cstring>

#include "framework/runtime/packing.h"
#include "framework/runtime/wide_text.h"

QZRESULT UnpackCStringFromUnicodeInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulCount,
                                     QZASFString* pString)
{
    if (!ppCursor || !pulRemaining || !pString || !*ppCursor)
        return QZR_FAIL;
    if (ulCount == 0)
        return QZR_OK;
    if (uint64_t(*pulRemaining) < 2 * uint64_t(ulCount))
        return QZR_FAIL;
    std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[size_t(ulCount) + 1]());
    if (!wide)
        return QZR_FAIL;
    const uint8_t* p = *ppCursor;
    for (uint32_t i = 0; i < ulCount; ++i)
        wide[i] = wchar_t(p[2 * i] | (p[2 * i + 1] << 8));
    *ppCursor += 2 * ulCount;
    *pulRemaining -= 2 * ulCount;
    QZVOsStrW converted(wide.get(), ulCount);
    const size_t length = converted.GetText() ? std::strlen(converted.GetText()) : 0;
    QZASFString text(new (std::nothrow) char[length + 1]());
    if (!text)
        return QZR_FAIL;
    if (length)
        std::memcpy(text.get(), converted.GetText(), length);
    *pString = std::move(text);
    return QZR_OK;
}

QZRESULT UnpackASFBytesInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulLength, QZASFBytes& bytes)
{
    if (!ppCursor || !pulRemaining)
        return QZR_FAIL;
    if (ulLength == 0)
        return QZR_OK;
    if (!*ppCursor || *pulRemaining < ulLength)
        return QZR_FAIL;
    QZRESULT res = ResetASFArray(bytes, ulLength);
    if (res != QZR_OK)
        return res;
    std::memcpy(bytes.data(), *ppCursor, ulLength);
    *ppCursor += ulLength;
    *pulRemaining -= ulLength;
    return QZR_OK;
}

QZRESULT CheckASFRecordsFit(uint64_t ullCount, uint64_t ullMinRecordSize, uint32_t ulRemaining)
{
    // A count a little beyond the bytes is read as far as the bytes go and fails on the first
    // missing record; one whose records would overrun the bytes by more than this is refused
    // before any array is made for it.
    constexpr uint64_t kMaxShortfall = 1 << 20;
    // Both factors are below 2^32, so the product cannot wrap.
    return ullCount * ullMinRecordSize > ulRemaining + kMaxShortfall ? QZR_FAIL : QZR_OK;
}

QZRESULT UnpackASFUINT16ArrayInc(const uint8_t** ppCursor, uint32_t* pulRemaining, uint32_t ulCount,
                                 std::vector<uint16_t>& values)
{
    if (ulCount == 0)
        return QZR_OK;
    QZRESULT res = ResetASFArray(values, ulCount);
    for (uint32_t i = 0; res == QZR_OK && i < ulCount; ++i)
        res = UnpackUINT16LEInc(ppCursor, pulRemaining, &values[i]);
    return res;
}

bool CQZASFCursor::Read(QZASFGUID& value)
{
    return Ok() && Take(UnpackGUIDLEInc(CursorPointer(), RemainingPointer(), &value));
}

bool CQZASFCursor::ReadUINTx(uint32_t ulLengthType, uint32_t& value)
{
    return Ok() && Take(UnpackUINTxLEInc(CursorPointer(), RemainingPointer(), ulLengthType, &value));
}

bool CQZASFCursor::ReadString(uint32_t ulCount, QZASFString& text)
{
    return Ok() && Take(UnpackCStringFromUnicodeInc(CursorPointer(), RemainingPointer(), ulCount, &text));
}

bool CQZASFCursor::ReadBytes(uint32_t ulLength, QZASFBytes& bytes)
{
    return Ok() && Take(UnpackASFBytesInc(CursorPointer(), RemainingPointer(), ulLength, bytes));
}

bool CQZASFCursor::RecordsFit(uint64_t ullCount, uint64_t ullMinRecordSize)
{
    return Ok() && Take(CheckASFRecordsFit(ullCount, ullMinRecordSize, Remaining()));
}
