#include "framework/runtime/byte_cursor.h"

#include "framework/runtime/packing.h"

bool CQZByteCursor::Take(QZRESULT res)
{
    if (res != QZR_OK)
        m_res = res;
    return res == QZR_OK;
}

bool CQZByteCursor::Read(uint8_t& value)
{
    return Ok() && Take(UnpackUINT8Inc(&m_pCursor, &m_ulRemaining, &value));
}

bool CQZByteCursor::Read(uint16_t& value)
{
    return Ok() && Take(UnpackUINT16LEInc(&m_pCursor, &m_ulRemaining, &value));
}

bool CQZByteCursor::Read(uint32_t& value)
{
    return Ok() && Take(UnpackUINT32LEInc(&m_pCursor, &m_ulRemaining, &value));
}

bool CQZByteCursor::Read(uint64_t& value)
{
    return Ok() && Take(UnpackUINT64LEInc(&m_pCursor, &m_ulRemaining, &value));
}

bool CQZByteCursor::Skip(uint32_t ulLength)
{
    if (!Ok())
        return false;
    if (m_ulRemaining < ulLength)
        return Fail(QZR_FAIL);
    m_pCursor += ulLength;
    m_ulRemaining -= ulLength;
    return true;
}

bool CQZByteCursor::Fail(QZRESULT res)
{
    if (Ok())
        m_res = res;
    return false;
}
