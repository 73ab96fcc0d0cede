// The id table: hands out small unsigned ids (1, 2, 3, ... in order of creation) for
// objects and finds the object by id in one index step. Id n lives in slot n - 1; id 0 is
// never given. A freed id is given again only after the search has wrapped past the end of
// the table. The registry keeps its property ids here, the scheduler its handles. Nothing
// locks.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_result.h"

class CQZID {
public:
    CQZID(uint32_t capacity, uint32_t growthStep);
    CQZID(const CQZID&) = delete;
    CQZID& operator=(const CQZID&) = delete;

    // Records the object (not null) under a new id. The table grows by the growth step first when more
    // than 70 % of its slots are in use (the step then becomes half the new capacity). 0 when
    // no slot can be had (the last error is QZR_OUTOFMEMORY then).
    uint32_t create(void* object);
    // Empties the id's slot when it lies within the table and holds an object.
    void destroy(uint32_t id);
    // The object of the id; null for 0, an id past the table or an empty slot.
    void* get(uint32_t id) const;

    uint32_t capacity() const { return m_ulCapacity; }
    uint32_t count() const { return m_ulInUse; }
    QZRESULT lastError() const { return m_lastError; }

private:
    QZRESULT m_lastError = QZR_OK;
    uint32_t m_ulCapacity;
    uint32_t m_ulGrowthStep;
    uint32_t m_ulInUse = 0;
    uint32_t m_ulLastSlot;
    std::vector<void*> m_slots;
};
