// One identifier with its 35-character text form.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_guids.h"

class CQZGUID {
public:
    explicit CQZGUID(const GUID& id) : m_guid(id) {}
    virtual ~CQZGUID() = default;

    virtual bool IsNull() const;
    // Writes the text form and a NUL; false when size is below 36.
    bool Get(char* text, int32_t size) const;
    const GUID& GetGUID() const { return m_guid; }

private:
    GUID m_guid;
};
