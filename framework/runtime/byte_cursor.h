// A cursor over little-endian bytes whose first failure sticks: later reads do nothing and write
// nothing, so a reader keeps the fields read before the failure and reports its code. A cursor is
// a read position and the count of bytes remaining; a successful read moves both, a failed one
// changes neither.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

class CQZByteCursor {
public:
    CQZByteCursor(const uint8_t* pData, uint32_t ulLength) : m_pCursor(pData), m_ulRemaining(pData ? ulLength : 0) {}

    bool Read(uint8_t& value);
    bool Read(uint16_t& value);
    bool Read(uint32_t& value);
    bool Read(uint64_t& value);
    bool Skip(uint32_t ulLength);
    // Fails the cursor with the code (the first failure stays).
    bool Fail(QZRESULT res);
    bool Ok() const { return m_res == QZR_OK; }

    QZRESULT Result() const { return m_res; }
    const uint8_t* Position() const { return m_pCursor; }
    uint32_t Remaining() const { return m_ulRemaining; }
    const uint8_t** CursorPointer() { return &m_pCursor; }
    uint32_t* RemainingPointer() { return &m_ulRemaining; }

protected:
    // Keeps a failed step's code; true when the step succeeded.
    bool Take(QZRESULT res);

private:
    const uint8_t* m_pCursor;
    uint32_t m_ulRemaining;
    QZRESULT m_res = QZR_OK;
};
