// A table of statistics that a renderer fills at any time and publishes under a registry id
// given later: entries are primed with bare names, updated in memory, and each
// RefreshEntries writes the changed values below the parent (creating the properties on first
// use, moving them when the parent changes).
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/unknown.h"

class CRendererStatisticsDisplay {
public:
    CRendererStatisticsDisplay(IUnknown* pContext, uint32_t ulCount);
    ~CRendererStatisticsDisplay();
    CRendererStatisticsDisplay(const CRendererStatisticsDisplay&) = delete;
    CRendererStatisticsDisplay& operator=(const CRendererStatisticsDisplay&) = delete;

    // Indices at or past the count answer QZR_INVALID_PARAMETER.
    QZRESULT PrimeEntry(uint32_t ulIndex, const char* pszName, uint32_t ulType);
    // QZR_UNEXPECTED on an entry of another type.
    QZRESULT UpdateEntry(uint32_t ulIndex, int32_t nValue);
    // QZR_INVALID_PARAMETER for a null text (the value is emptied).
    QZRESULT UpdateEntry(uint32_t ulIndex, const char* pszValue);
    // QZR_INVALID_PARAMETER for id 0.
    QZRESULT RefreshEntries(uint32_t ulParentId);

    class CFormatEntry {
    public:
        CFormatEntry() = default;
        ~CFormatEntry();
        CFormatEntry(const CFormatEntry&) = delete;
        CFormatEntry& operator=(const CFormatEntry&) = delete;

        // Replaces name and type; makes the statistic entry again only when there was one or
        // the value is marked changed, and then marks the value changed.
        QZRESULT Prime(IUnknown* pContext, const char* pszName, uint32_t ulType);
        // Writes a changed value, priming the entry with its own name first when needed.
        QZRESULT Refresh(IUnknown* pContext);

        CStatisticEntry* m_pEntry = nullptr;
        bool m_bHasName = false;
        std::string m_name;
        uint32_t m_ulType = STAT_TYPE_NONE;
        bool m_bChanged = false;
        int32_t m_nValue = 0;
        bool m_bHasText = false;
        std::string m_text;
    };

private:
    CFormatEntry* m_pEntries;
    uint32_t m_ulCount;
    IUnknown* m_pContext;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulParentId = 0;
};
