// The error sink every player registers for severity 7: turns core debug reports into log
// lines under the category and level that the report's debug code selects.
#pragma once

#include <cstdint>

#include "framework/engine/error_sink_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

// The severity of core debug reports.
inline constexpr uint8_t QZ_SEVERITY_CORE_DEBUG = 7;

class CQZErrorSinkTranslator final : public IQZErrorSink {
public:
    virtual ~CQZErrorSinkTranslator() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_FAIL for another severity, a null user string or a debug code above 29; else
    // logs the user string and answers QZR_OK.
    QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode, const char* pszUserString,
                           const char* pszMoreInfoURL) override;

    static constexpr uint32_t kDebugCodes = 30;
    static const uint32_t m_ulCoreDebugTo4cc[kDebugCodes];
    static const uint32_t m_ulCoreDebugToLevel[kDebugCodes];
};
