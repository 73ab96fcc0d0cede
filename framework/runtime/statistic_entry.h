// One registry value (integer, string or composite) bound to a dotted name and remembered by
// id. An entry that created its property deletes it when destroyed; one that found the
// property already there leaves it.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr uint32_t STAT_TYPE_STRING = 100;
inline constexpr uint32_t STAT_TYPE_INTEGER = 101;
inline constexpr uint32_t STAT_TYPE_COMPOSITE = 102;
inline constexpr uint32_t STAT_TYPE_NONE = 200;

class CStatisticEntry {
public:
    // Binds to the property of that name, or creates it (an empty string, an integer 0 or a
    // composite). Another type, or a context without IQZRegistry, leaves the entry unbound.
    CStatisticEntry(IUnknown* pContext, const char* pszName, uint32_t ulType);
    ~CStatisticEntry();
    CStatisticEntry(const CStatisticEntry&) = delete;

    // Copies the other's string or integer value through SetStr or SetInt.
    CStatisticEntry& operator=(const CStatisticEntry& other);

    // Integer entries only; QZR_FAIL when unbound or of another type.
    QZRESULT SetInt(int32_t nValue);
    // 0 when unbound, of another type or unreadable.
    int32_t GetInt() const;
    // String entries only; null empties the value.
    QZRESULT SetStr(const char* pszValue);
    // A new 256-byte array (freed by the caller with delete[]) holding at most 255
    // characters of the value; null when unbound, of another type, empty or unreadable.
    char* GetStr() const;

    uint32_t GetId() const { return m_ulId; }
    uint32_t GetType() const { return m_ulType; }

private:
    IUnknown* m_pContext;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulId = 0;
    uint32_t m_ulType;
    bool m_bOwns = false;
};

// Writes the value only when it differs from the entry's current integer: 1 when written,
// 0 for a null entry or an unchanged value.
int SetIntIfNecessary(CStatisticEntry* pEntry, int32_t nValue);
