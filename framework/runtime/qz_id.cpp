/*
 * Searches the slots as a ring from just after the last one given. m_ulLastSlot begins at capacity
 * - 1, so the first search starts at slot 0 and gives id 1. A failed allocation in the constructor
 * leaves capacity 0, and create then returns 0.
 */
#include "framework/runtime/qz_id.h"

#include <new>

CQZID::CQZID(uint32_t capacity, uint32_t growthStep)
    : m_ulCapacity(capacity), m_ulGrowthStep(growthStep), m_ulLastSlot(capacity ? capacity - 1 : 0)
{
    try {
        m_slots.assign(capacity, nullptr);
    } catch (const std::bad_alloc&) {
        m_ulCapacity = 0;
        m_ulLastSlot = 0;
        m_lastError = QZR_OUTOFMEMORY;
    }
}

uint32_t CQZID::create(void* object)
{
    // With capacity 10 and step 4, a create with 8 in use finds 8 > 7 and grows the table to 14;
    // the next step is 7.
    if (static_cast<double>(m_ulInUse) > 0.7 * static_cast<double>(m_ulCapacity)) {
        uint32_t grown = m_ulCapacity + m_ulGrowthStep;
        try {
            m_slots.resize(grown, nullptr);
        } catch (const std::bad_alloc&) {
            m_lastError = QZR_OUTOFMEMORY;
            return 0;
        }
        m_ulCapacity = grown;
        m_ulGrowthStep = grown / 2;
    }
    for (uint32_t tried = 0; tried < m_ulCapacity; ++tried) {
        uint32_t slot = (m_ulLastSlot + 1 + tried) % m_ulCapacity;
        if (!m_slots[slot]) {
            m_slots[slot] = object;
            m_ulLastSlot = slot;
            ++m_ulInUse;
            return slot + 1;
        }
    }
    m_lastError = QZR_OUTOFMEMORY;
    return 0;
}

void CQZID::destroy(uint32_t id)
{
    if (id == 0 || id > m_ulCapacity || !m_slots[id - 1])
        return;
    m_slots[id - 1] = nullptr;
    --m_ulInUse;
}

void* CQZID::get(uint32_t id) const
{
    if (id == 0 || id > m_ulCapacity)
        return nullptr;
    return m_slots[id - 1];
}
