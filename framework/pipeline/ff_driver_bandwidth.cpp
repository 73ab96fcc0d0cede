// The driver's rule subscription and bandwidth stepping.
#include <cstring>
#include <new>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/asm/subscription_vars.h"
#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/mini_context.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"

namespace {

// Rules of a rule book: one per ";", plus one when the text does not end with one.
uint32_t CountRules(const char* pszBook, size_t length)
{
    uint32_t ulCount = 0;
    for (size_t i = 0; i < length; ++i)
        ulCount += pszBook[i] == ';';
    if (length == 0 || pszBook[length - 1] != ';')
        ++ulCount;
    return ulCount;
}

}  // namespace

QZRESULT FFDriver::Subscribe(bool bSubscribe)
{
    if (!HasAllHeaders())
        return QZR_UNEXPECTED;
    if (m_bRateGiven || m_ulRate) {
        if (bSubscribe)
            m_ulCurrentBandwidth = m_ulRate;
        if (!m_pFileFormat)
            return QZR_OK;
        return QZASMSubscribeSourceToBandwidth(m_pContext->AsPluginContext(), m_ppHeaders, m_unHeadersReceived + 1,
                                               m_ulRate, m_pFileFormat, bSubscribe);
    }
    QZRESULT res = QZR_OK;
    for (uint32_t i = 1; i <= m_unHeadersReceived && i <= m_unCapacity && QZ_SUCCEEDED(res); ++i)
        res = SubscribeAllInStream(m_ppHeaders[i], bSubscribe);
    return res;
}

QZRESULT FFDriver::SubscribeAllInStream(IQZValues* pHeader, bool bSubscribe)
{
    if (!pHeader)
        return QZR_UNEXPECTED;
    IQZBuffer* pBook = nullptr;
    QZRESULT res = pHeader->GetPropertyCString("ASMRuleBook", pBook);
    uint32_t ulStream = 0;
    if (QZ_SUCCEEDED(res))
        res = pHeader->GetPropertyULONG32("StreamNumber", ulStream);
    IQZASMSource* pSource = nullptr;
    if (QZ_SUCCEEDED(res))
        res = QZQueryInto(m_pFileFormat, IID_IQZASMSource, pSource);
    if (QZ_SUCCEEDED(res) && pBook) {
        const auto* pszBook = reinterpret_cast<const char*>(pBook->GetBuffer());
        size_t length = pszBook ? strnlen(pszBook, pBook->GetSize()) : 0;
        uint32_t ulRules = CountRules(pszBook, length);
        for (uint32_t rule = 0; rule < ulRules; ++rule) {
            auto unStream = static_cast<uint16_t>(ulStream);
            auto unRule = static_cast<uint16_t>(rule);
            if (bSubscribe)
                pSource->Subscribe(unStream, unRule);
            else
                pSource->Unsubscribe(unStream, unRule);
        }
    }
    QZReleaseAndNull(pSource);
    QZReleaseAndNull(pBook);
    return res;
}

QZRESULT FFDriver::EstablishBwThresholds()
{
    IUnknown* pContext = m_pContext ? m_pContext->AsPluginContext() : nullptr;
    uint32_t ulCount = 0;
    QZRESULT res = QZASMGetSourceBwThresholdInfo(pContext, m_ppHeaders, m_unHeadersReceived + 1, nullptr, ulCount);
    if (QZ_SUCCEEDED(res) && ulCount > m_ulThresholdCapacity) {
        auto* pfGrown = new (std::nothrow) float[ulCount];
        if (pfGrown) {
            delete[] m_pfThresholds;
            m_pfThresholds = pfGrown;
            m_ulThresholdCapacity = ulCount;
        } else {
            res = QZR_OUTOFMEMORY;
        }
    }
    if (QZ_SUCCEEDED(res) && ulCount)
        res = QZASMGetSourceBwThresholdInfo(pContext, m_ppHeaders, m_unHeadersReceived + 1, m_pfThresholds, ulCount);
    m_ulThresholdCount = QZ_SUCCEEDED(res) ? ulCount : 0;
    int32_t i = 0;
    auto n = static_cast<int32_t>(m_ulThresholdCount);
    while (i + 1 < n && !(static_cast<float>(m_ulRate) < m_pfThresholds[i + 1]))
        ++i;
    m_ulLastStepTime = 0;
    m_nCurrentThreshold = i;
    m_nNextThreshold = i;
    // A descending run starts one threshold down, or it would never take its first step.
    if (m_ulRateMode == 3 && i > 0)
        m_nNextThreshold = i - 1;
    return res;
}

void FFDriver::ProcessBwControl(IQZPacket* pPacket)
{
    if (m_ulThresholdCount == 0 || !m_pfThresholds || pPacket->IsLost())
        return;
    uint32_t ulTime = pPacket->GetTime();
    if (m_nNextThreshold != m_nCurrentThreshold &&
        static_cast<int32_t>(ulTime - m_ulLastStepTime) < static_cast<int32_t>(m_ulRateModeInterval))
        return;
    m_ulLastStepTime = m_ulRateModeInterval ? ulTime - ulTime % m_ulRateModeInterval : ulTime;
    const int32_t nOld = m_nCurrentThreshold;
    const auto n = static_cast<int32_t>(m_ulThresholdCount);
    const float* T = m_pfThresholds;
    int32_t& current = m_nCurrentThreshold;
    int32_t& next = m_nNextThreshold;
    auto aboveMax = [&](int32_t k) { return m_ulRateMax != 0 && static_cast<float>(m_ulRateMax) < T[k]; };
    auto belowMin = [&](int32_t k) { return m_ulRateMin != 0 && T[k] < static_cast<float>(m_ulRateMin); };

    bool bUp = (m_ulRateMode == 1 || m_ulRateMode == 2) && next >= current;
    bool bDown = (m_ulRateMode == 1 && next < current) || m_ulRateMode == 3;
    if (bUp) {
        current = next;
        next = next + 1;
        if (next >= n || aboveMax(next)) {
            next = current - 1;
            if (next < 0)
                next = 0;
            if (belowMin(current))
                next = current;
        }
    } else if (bDown && next < current) {
        current = next;
        next = next - 1;
        if (next < 0 || belowMin(current)) {
            next = current + 1;
            if (next >= n)
                next = n - 1;
            if (aboveMax(next))
                next = current;
        }
    }
    if (current == nOld)
        return;
    LogHeader('~', "Bandwidth Switch From %d To %d bps At T=%d ms", static_cast<int>(m_ulCurrentBandwidth),
              static_cast<int>(T[current]), static_cast<int>(m_ulLastStepTime));
    bool bSubscribable = HasAllHeaders() && m_pFileFormat;
    IUnknown* pContext = m_pContext ? m_pContext->AsPluginContext() : nullptr;
    if (bSubscribable)
        QZASMSubscribeSourceToBandwidth(pContext, m_ppHeaders, m_unHeadersReceived + 1, m_ulCurrentBandwidth,
                                        m_pFileFormat, false);
    m_ulCurrentBandwidth = static_cast<uint32_t>(T[current]);
    if (bSubscribable)
        QZASMSubscribeSourceToBandwidth(pContext, m_ppHeaders, m_unHeadersReceived + 1, m_ulCurrentBandwidth,
                                        m_pFileFormat, true);
}
