// A buffer made from a byte range of another: its own bytes are a copy of the range, and it
// holds a reference to the parent until it goes.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer.h"

class CQZBufferFragment final : public CQZBuffer {
public:
    // The range must lie within the parent.
    CQZBufferFragment(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength);
    ~CQZBufferFragment() override;
    CQZBufferFragment(const CQZBufferFragment&) = delete;
    CQZBufferFragment& operator=(const CQZBufferFragment&) = delete;

    IQZBuffer* GetParent() const { return m_pParent; }

private:
    IQZBuffer* m_pParent;
};
