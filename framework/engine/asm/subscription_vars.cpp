// The variable list of rule-book evaluation, its numbers rewritten inside the stored buffers,
// and the subscription and threshold helpers over stream and file headers.
#include "framework/engine/asm/subscription_vars.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/asm/asm_rule_book.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

// Numbers are rewritten in place, so the size must cover the longest text of either format. A
// 64-bit number needs up to 20 characters and the largest float with three decimals fewer than 50.
constexpr uint32_t kVariableBufferSize = 128;

QZRESULT AddVariable(IQZValues* pVariables, const char* pszName, IUnknown* pContext)
{
    IQZBuffer* pBuffer = nullptr;
    QZRESULT result = CreateSizedBufferCCF(pBuffer, pContext, kVariableBufferSize, true, 0);
    if (QZ_SUCCEEDED(result))
        result = pVariables->SetPropertyCString(pszName, pBuffer);
    QZReleaseAndNull(pBuffer);
    return result;
}

// Formats into the property's stored buffer, bounded by its size and always terminated.
template <class T>
QZRESULT Rewrite(IQZValues* pVariables, const char* pszName, const char* pszFormat, T value)
{
    // Works because the lookup hands out the stored buffer itself; writing into a copy would leave
    // the variable at its old value.
    IQZBuffer* pBuffer = nullptr;
    QZRESULT result = pVariables->GetPropertyCString(pszName, pBuffer);
    // A lookup that succeeds without a buffer counts as a failure too.
    if (QZ_FAILED(result) || !pBuffer)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    if (pBuffer->GetSize() > 0 && pBuffer->GetBuffer())
        std::snprintf(reinterpret_cast<char*>(pBuffer->GetBuffer()), pBuffer->GetSize(), pszFormat, value);
    pBuffer->Release();
    return result;
}

} // namespace

// A null list is created with its variables, and later calls with the same list just rewrite the
// numbers. PacketLoss is added at creation alone, so a list made without it makes a later call
// with bUpdateLoss fail in Rewrite. The list belongs to the caller, who releases it.
QZRESULT QZSMUpdateSubscriptionVars(IUnknown* pContext, IQZValues*& pVariables, uint32_t ulBandwidth,
                                    bool bUpdateLoss, float fPacketLoss)
{
    if (!pVariables) {
        if (QZ_FAILED(CreateValuesCCF(pVariables, pContext)) || !pVariables) {
            pVariables = nullptr;
            return QZR_OUTOFMEMORY;
        }
        QZRESULT result = AddVariable(pVariables, "Bandwidth", pContext);
        if (QZ_SUCCEEDED(result) && bUpdateLoss)
            result = AddVariable(pVariables, "PacketLoss", pContext);
        if (QZ_FAILED(result))
            return result;
    }
    QZRESULT result = Rewrite(pVariables, "Bandwidth", "%ld", static_cast<long>(ulBandwidth));
    if (QZ_FAILED(result) || !bUpdateLoss)
        return result;
    // Three decimals reach the rule conditions: a loss of 9.0909 is compared as 9.091.
    return Rewrite(pVariables, "PacketLoss", "%0.3f", static_cast<double>(fPacketLoss));
}

namespace {

// The header's C-string property as text; the lookup's failure when absent.
QZRESULT SubscriptionText(IQZValues* pHeader, const char* pszName, std::string& text)
{
    IQZBuffer* pBuffer = nullptr;
    QZRESULT result = pHeader->GetPropertyCString(pszName, pBuffer);
    if (QZ_FAILED(result) || !pBuffer)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    const char* pData = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    // The length is bounded by the buffer's size, so a text without a terminator is not read past
    // its end. A buffer without data gives an empty text and still succeeds.
    text.assign(pData ? pData : "", pData ? strnlen(pData, pBuffer->GetSize()) : 0);
    pBuffer->Release();
    return QZR_OK;
}

// On success the caller owns a reference and must release it; success without a pointer is turned
// into a failure, so callers need not test for null.
QZRESULT QueryASMSource(IUnknown* pSource, IQZASMSource*& pASMSource)
{
    pASMSource = nullptr;
    QZRESULT result = pSource->QueryInterface(IID_IQZASMSource, reinterpret_cast<void**>(&pASMSource));
    if (QZ_FAILED(result))
        return result;
    return pASMSource ? QZR_OK : QZR_FAIL;
}

// The stream's group number, else its stream number; the lookup's failure without either.
QZRESULT SubscriptionGroupNumber(IQZValues* pHeader, uint32_t& ulNumber)
{
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamGroupNumber", ulNumber)))
        return QZR_OK;
    return pHeader->GetPropertyULONG32("StreamNumber", ulNumber);
}

// "StreamGroupCount", else "StreamCount" when that is 0 or absent.
uint32_t SubscriptionGroupCount(IQZValues* pFileHeader)
{
    // The lookups' results are ignored: an absent property leaves the 0, which callers treat as an
    // unknown count.
    uint32_t ulCount = 0;
    pFileHeader->GetPropertyULONG32("StreamGroupCount", ulCount);
    if (ulCount == 0)
        pFileHeader->GetPropertyULONG32("StreamCount", ulCount);
    return ulCount;
}

} // namespace

// For stream 2 the property is "Stream2Bandwidth". It is tried as text first and then as a number;
// a missing list, a missing property or text that does not start with a number gives 0.
uint32_t QZASMGetStreamBw(IQZValues* pRuleProps, uint32_t ulStreamNumber)
{
    if (!pRuleProps)
        return 0;
    char szName[40];
    std::snprintf(szName, sizeof(szName), "Stream%ldBandwidth", static_cast<long>(ulStreamNumber));
    std::string text;
    if (QZ_SUCCEEDED(SubscriptionText(pRuleProps, szName, text)))
        return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    uint32_t ulValue = 0;
    pRuleProps->GetPropertyULONG32(szName, ulValue);
    return ulValue;
}

// Evaluates the stream's own rule book at the given bandwidth and passes each rule that holds to
// the source. A book without rules is a failure, but a book in which no rule holds succeeds
// without a call.
QZRESULT QZASMSubscribeStreamToBandwidth(IUnknown* pContext, IQZValues* pHeader, uint32_t ulBandwidth,
                                         IUnknown* pSource, bool bSubscribe)
{
    if (!pContext || !pHeader || !pSource)
        return QZR_FAIL;
    IQZASMSource* pASMSource = nullptr;
    QZRESULT result = QueryASMSource(pSource, pASMSource);
    if (QZ_FAILED(result))
        return result;

    std::string ruleBook;
    uint32_t ulStreamNumber = 0;
    result = SubscriptionText(pHeader, "ASMRuleBook", ruleBook);
    if (QZ_SUCCEEDED(result))
        result = pHeader->GetPropertyULONG32("StreamNumber", ulStreamNumber);
    IQZValues* pVariables = nullptr;
    if (QZ_SUCCEEDED(result))
        result = QZSMUpdateSubscriptionVars(pContext, pVariables, ulBandwidth, false, 0.0f);
    if (QZ_SUCCEEDED(result)) {
        ASMRuleBook book(pContext, ruleBook.c_str());
        const uint16_t unRules = book.GetNumRules();
        if (unRules == 0) {
            result = QZR_FAIL;
        } else {
            std::vector<int32_t> flags(unRules);
            book.GetSubscription(flags.data(), pVariables);
            QZRESULT firstFailure = QZR_OK;
            // A failing rule does not stop the others. Since a later success overwrites the
            // result, the first failure is kept aside and restored after the loop.
            for (uint16_t i = 0; i < unRules; ++i) {
                if (flags[i] == 0)
                    continue;
                const uint16_t unStream = static_cast<uint16_t>(ulStreamNumber);
                result = bSubscribe ? pASMSource->Subscribe(unStream, i) : pASMSource->Unsubscribe(unStream, i);
                if (QZ_FAILED(result) && QZ_SUCCEEDED(firstFailure))
                    firstFailure = result;
            }
            if (QZ_FAILED(firstFailure))
                result = firstFailure;
        }
    }
    QZReleaseAndNull(pVariables);
    pASMSource->Release();
    return result;
}

// Divides a source's bandwidth among its streams in one of two ways. Without a rule book in the
// file header each stream gets an equal share; with one, the first rule that holds names each
// stream's bandwidth. Either way the stream's own rule book then selects the rules.
QZRESULT QZASMSubscribeSourceToBandwidth(IUnknown* pContext, IQZValues** ppHeaders, uint16_t unHeaderCount,
                                         uint32_t ulBandwidth, IUnknown* pSource, bool bSubscribe)
{
    if (!pContext || !ppHeaders || !pSource || unHeaderCount == 0 || !ppHeaders[0])
        return QZR_FAIL;
    IQZASMSource* pASMSource = nullptr;
    QZRESULT result = QueryASMSource(pSource, pASMSource);
    if (QZ_FAILED(result))
        return result;
    // The query was just a check that the source takes subscriptions at all; each stream's call
    // below queries it again.
    pASMSource->Release();

    IQZValues* pFileHeader = ppHeaders[0];
    std::string ruleBook;
    if (QZ_FAILED(SubscriptionText(pFileHeader, "ASMRuleBook", ruleBook))) {
        // The share is a whole-number division, 100000 over 3 groups giving 33333 each. The loop
        // below stops at the first failing stream, unlike the one for a file rule book, which goes
        // through all headers.
        const uint32_t ulGroups = SubscriptionGroupCount(pFileHeader);
        if (ulGroups == 0)
            return QZR_FAIL;
        result = QZR_OK;
        for (uint16_t i = 1; i < unHeaderCount && QZ_SUCCEEDED(result); ++i)
            result = QZASMSubscribeStreamToBandwidth(pContext, ppHeaders[i], ulBandwidth / ulGroups, pSource, bSubscribe);
        return result;
    }

    IQZValues* pVariables = nullptr;
    result = QZSMUpdateSubscriptionVars(pContext, pVariables, ulBandwidth, false, 0.0f);
    if (QZ_FAILED(result))
        return result;
    ASMRuleBook book(pContext, ruleBook.c_str());
    std::vector<int32_t> flags(book.GetNumRules());
    book.GetSubscription(flags.data(), pVariables);
    QZReleaseAndNull(pVariables);
    // If several rules hold, the lowest number wins. If none does, or the book has no rules,
    // nothing is subscribed and the call succeeds.
    const auto taken = std::find_if(flags.begin(), flags.end(), [](int32_t flag) { return flag != 0; });
    if (taken == flags.end())
        return QZR_OK;

    IQZValues* pRuleProps = nullptr;
    book.GetProperties(static_cast<uint16_t>(taken - flags.begin()), pRuleProps);
    QZRESULT firstFailure = QZR_OK;
    result = QZR_OK;
    for (uint16_t i = 1; i < unHeaderCount; ++i) {
        uint32_t ulNumber = 0;
        if (!ppHeaders[i] || QZ_FAILED(SubscriptionGroupNumber(ppHeaders[i], ulNumber)))
            continue;
        // A stream the rule does not mention is evaluated at bandwidth 0, which can still satisfy
        // a condition such as $Bandwidth<5000.
        result = QZASMSubscribeStreamToBandwidth(pContext, ppHeaders[i], QZASMGetStreamBw(pRuleProps, ulNumber),
                                                 pSource, bSubscribe);
        if (QZ_FAILED(result) && QZ_SUCCEEDED(firstFailure))
            firstFailure = result;
    }
    QZReleaseAndNull(pRuleProps);
    return QZ_FAILED(firstFailure) ? firstFailure : result;
}

// Meant to be called twice: without an array it answers the room needed, with one it fills in the
// thresholds and sets the count to those used, which may be fewer.
QZRESULT QZASMGetBwThresholdInfo(IUnknown* pContext, IQZValues* pHeader, float* pThresholds, uint32_t& ulCount)
{
    std::string ruleBook;
    if (!pHeader || QZ_FAILED(SubscriptionText(pHeader, "ASMRuleBook", ruleBook)))
        return QZR_FAIL;
    ASMRuleBook book(pContext, ruleBook.c_str());
    if (!pThresholds) {
        ulCount = book.GetNumThresholds();
        return QZR_OK;
    }
    IQZValues* pVariables = nullptr;
    QZRESULT result = QZSMUpdateSubscriptionVars(pContext, pVariables, 0, false, 0.0f);
    if (QZ_SUCCEEDED(result))
        result = book.GetPreEvaluate(pThresholds, ulCount, pVariables, "Bandwidth");
    QZReleaseAndNull(pVariables);
    return result;
}

// A file header with its own rule book answers alone. Otherwise the thresholds of each group's
// first stream are added up step by step, and with a null array the largest room needed by any
// group is answered.
QZRESULT QZASMGetSourceBwThresholdInfo(IUnknown* pContext, IQZValues** ppHeaders, uint16_t unHeaderCount,
                                       float* pThresholds, uint32_t& ulCount)
{
    if (!ppHeaders || unHeaderCount == 0 || !ppHeaders[0])
        return QZR_FAIL;
    const QZRESULT fileResult = QZASMGetBwThresholdInfo(pContext, ppHeaders[0], pThresholds, ulCount);
    if (QZ_SUCCEEDED(fileResult))
        return fileResult;
    const uint32_t ulGroups = SubscriptionGroupCount(ppHeaders[0]);
    if (ulGroups == 0)
        return fileResult;

    // The thresholds (or, without an array, only the capacity) of each group's first stream.
    std::map<uint32_t, std::vector<float>> groups;
    uint32_t ulMost = 0;
    for (uint16_t i = 1; i < unHeaderCount; ++i) {
        uint32_t ulGroup = 0;
        if (!ppHeaders[i])
            return QZR_FAIL;
        QZRESULT result = SubscriptionGroupNumber(ppHeaders[i], ulGroup);
        if (QZ_FAILED(result))
            return result;
        // Group numbers run from 0 to the count minus 1. Numbers beyond that are skipped, as are
        // further streams of a group already seen, so no group is counted twice.
        if (ulGroup >= ulGroups || groups.count(ulGroup))
            continue;
        uint32_t ulSize = 0;
        result = QZASMGetBwThresholdInfo(pContext, ppHeaders[i], nullptr, ulSize);
        if (QZ_FAILED(result))
            return result;
        std::vector<float>& list = groups[ulGroup];
        if (pThresholds) {
            list.resize(ulSize);
            result = QZASMGetBwThresholdInfo(pContext, ppHeaders[i], list.data(), ulSize);
            if (QZ_FAILED(result))
                return result;
            // Cut to the thresholds really present, because the sums below index from the end of
            // the list and unused places would shift them.
            list.resize(ulSize);
        }
        ulMost = std::max(ulMost, ulSize);
    }

    if (!pThresholds) {
        ulCount = ulMost;
        return QZR_OK;
    }
    if (ulCount < ulMost)
        return QZR_INVALID_PARAMETER;
    ulCount = ulMost;
    // Lists are aligned at their top ends, and a shorter one contributes its lowest entry once it
    // runs out. {0, 1000, 5000} and {0, 3000} give 5000 + 3000 = 8000 at index 2 and 1000 + 0 =
    // 1000 at index 1. Index 0 is left out, and an empty result skips the loop.
    for (uint32_t k = ulMost; k-- > 1;) {
        float sum = 0.0f;
        for (const auto& [ulGroup, list] : groups) {
            if (list.empty())
                continue;
            const uint32_t ulSize = static_cast<uint32_t>(list.size());
            const uint32_t ulBack = ulMost - k;
            sum += list[ulSize > ulBack ? ulSize - ulBack : 0];
        }
        pThresholds[k] = sum;
    }
    if (ulMost > 0)
        pThresholds[0] = 0.0f;
    return QZR_OK;
}
