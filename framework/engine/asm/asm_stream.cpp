// The rule-subscription stream: construction from the stream's header, its interfaces, sinks,
// subscription at the source, the enable states and the subscription lock, and destruction.
#include "framework/engine/asm/asm_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/engine/asm/asm_rule_state.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_log.h"

namespace {

// Connects one stream's rule book with its source and its sinks. Construction reads the header and
// the rules, resolves the registry names and then starts the subscription, either at unlimited
// bandwidth or with a scheduled loss check. Subscribe and unsubscribe calls update the per-rule
// arrays and the rule state first, then the source, then the sinks. If the source offers atomic
// rule changes, it is not called rule by rule but receives whole lists through RuleFlush(). The
// enable states remember whether a rule was disabled by request or by the subscription lock, so
// that unlocking restores only the latter.
constexpr uint32_t kUnlimitedBandwidth = 0x7FFFFFFF;

// The C-string property as text; false when absent.
bool StreamHeaderText(IQZValues* pHeader, const char* pszName, std::string& text)
{
    IQZBuffer* pValue = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyCString(pszName, pValue)) || !pValue)
        return false;
    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    // Cleared before the read, so a property that is present but has no data gives true and an
    // empty text, not the caller's previous value.
    text.clear();
    if (QZ_SUCCEEDED(pValue->Get(pData, ulLength)) && pData)
        text.assign(reinterpret_cast<const char*>(pData), strnlen(reinterpret_cast<const char*>(pData), ulLength));
    pValue->Release();
    return true;
}

// A missing property and a property of 0 both read as 0.
uint32_t HeaderNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t ulValue = 0;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyULONG32(pszName, ulValue)))
        return 0;
    return ulValue;
}

// The stream types whose end of one rule ends the stream.
bool EndsWithOneRule(const std::string& mimeType)
{
    for (const char* pszType : {"audio/x-qj-auvela", "audio/x-qj-multirate-auvela", "video/x-qj-vistrel",
                                "video/x-qj-multirate-vistrel"}) {
        if (strcasecmp(mimeType.c_str(), pszType) == 0)
            return true;
    }
    return false;
}

void LogSubscription(const char* pszOperation, const void* pStream, const void* pSource, uint16_t unStream,
                     uint16_t unRule)
{
    QZLog_Set_FileAndLine("asm/qzsmstr", __LINE__);
    QZLog4(QZLogFuncArea("ASMX"), "QZASMStream[%p]::%s: Source=%p Stream=%d Rule=%d", pStream, pszOperation,
           pSource, static_cast<int>(unStream), static_cast<int>(unRule));
}

} // namespace

// The order matters: the rule book needs m_pCCF from the player, and StartSubscription() may set a
// bandwidth at once, so it comes last, when the rules and registry IDs are in place. pStream is
// only read here and not kept.
QZASMStream::QZASMStream(IQZStream3* pStream, QZStreamSourceLink* pSource) : m_pSource(pSource)
{
    m_pSinks = new CQZMapPtrToPtr;
    if (pStream) {
        pStream->GetID(m_ulStreamRegistryId);
        m_pHeader = pStream->GetHeader();
        m_unStreamNumber = pStream->GetStreamNumber();
    }
    if (m_pSource) {
        m_pSource->AddRef();
        IQZPlayer* pPlayer = nullptr;
        m_pSource->GetPlayer(pPlayer);
        m_pRegistry = QZQueryAs<IQZRegistry>(pPlayer, IID_IQZRegistry);
        m_pScheduler = QZQueryAs<IQZScheduler>(pPlayer, IID_IQZScheduler);
        m_pCCF = QZQueryAs<IQZCommonClassFactory>(pPlayer, IID_IQZCommonClassFactory);
        m_pErrorMessages = QZQueryAs<IQZErrorMessages>(pPlayer, IID_IQZErrorMessages);
        // The interfaces queried from the player hold their own references, so the player itself
        // can go.
        QZReleaseAndNull(pPlayer);
        void* pOut = nullptr;
        if (QZ_SUCCEEDED(m_pSource->QueryInterface(IID_IQZASMSource, &pOut)))
            m_pASMSource = static_cast<IQZASMSource*>(pOut);
        pOut = nullptr;
        // Holding this interface stops Subscribe() and Unsubscribe() from calling the source for
        // each rule.
        if (QZ_SUCCEEDED(m_pSource->QueryInterface(IID_IQZAtomicRuleChange, &pOut)))
            m_pAtomicRuleChange = static_cast<IQZAtomicRuleChange*>(pOut);
    }

    std::string mimeType;
    StreamHeaderText(m_pHeader, "MimeType", mimeType);
    uint32_t ulEndOneRuleEndAll = 0;
    const bool bEndGiven = m_pHeader && QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("EndOneRuleEndAll", ulEndOneRuleEndAll));
    // A value in the header wins over the MIME type: an explicit 0 turns the behaviour off even
    // for the listed types.
    if (bEndGiven ? ulEndOneRuleEndAll == 1 : EndsWithOneRule(mimeType))
        m_flags |= kEndOneRuleEndAll;

    std::string ruleBook;
    if (StreamHeaderText(m_pHeader, "ASMRuleBook", ruleBook))
        ReadRuleBook(ruleBook.c_str());
    else
        m_ulFixedBandwidth = m_ulCurrentBandwidth = HeaderNumber(m_pHeader, "AvgBitRate");

    ResolveRegistryIds();
    StartSubscription();
}

// Allocates one array entry per rule, so each index must stay below m_unNumRules. The trailing ()
// zeroes the arrays, and a property that a rule lacks therefore reads as 0.
void QZASMStream::ReadRuleBook(const char* pszRuleBook)
{
    m_pRuleBook = new ASMRuleBook(m_pCCF, pszRuleBook);
    m_unNumRules = m_pRuleBook->GetNumRules();
    m_pSubsVars = new int32_t[m_unNumRules]();
    m_pRuleBw = new uint32_t[m_unNumRules]();
    m_pRulePreData = new uint32_t[m_unNumRules]();
    m_pRuleTimeStampDelivery = new int32_t[m_unNumRules]();
    m_pSubscribed = new int32_t[m_unNumRules]();
    m_pEnableStates = new uint8_t[m_unNumRules]();

    bool bAllTimeStamped = true;
    uint32_t ulSum = 0;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        IQZValues* pProps = nullptr;
        m_pRuleBook->GetProperties(i, pProps);
        std::string value;
        if (StreamHeaderText(pProps, "PreData", value))
            m_pRulePreData[i] = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        // The choices exclude each other: a rule with AverageBandwidth is never marked as time
        // stamped, even if it also has TimeStampDelivery. Only rule 0 falls back to the header's
        // average rate.
        if (StreamHeaderText(pProps, "AverageBandwidth", value))
            m_pRuleBw[i] = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (StreamHeaderText(pProps, "TimeStampDelivery", value) && (value[0] == 'T' || value[0] == 't' || value[0] == '1'))
            m_pRuleTimeStampDelivery[i] = 1;
        else if (i == 0)
            m_pRuleBw[i] = HeaderNumber(m_pHeader, "AvgBitRate");
        QZReleaseAndNull(pProps);
        bAllTimeStamped = bAllTimeStamped && m_pRuleTimeStampDelivery[i];
        ulSum += m_pRuleBw[i];
    }

    // With an expression no fixed bandwidth is set here. Otherwise the rules' rates are added, so
    // 20000 and 12000 give 32000. If all rules are time stamped that sum would be 0, which
    // GetFixedBandwidth() reports as failure; the 1 keeps it succeeding.
    if (m_pRuleBook->HasExpression())
        m_flags |= kHasExpression;
    else if (bAllTimeStamped)
        m_ulFixedBandwidth = 1;
    else
        m_ulFixedBandwidth = m_ulCurrentBandwidth = ulSum;
}

// The names are built once, while m_szRecv is empty, but the IDs are looked up on each call, which
// ResetASMSource() relies on. A stream named "a.b" gives "a.b.received", "a.b.lost" and
// "a.b.ClipBandwidth".
void QZASMStream::ResolveRegistryIds()
{
    if (!m_pRegistry)
        return;
    if (!m_szRecv[0] && m_ulStreamRegistryId) {
        IQZBuffer* pName = nullptr;
        if (QZ_SUCCEEDED(m_pRegistry->GetPropName(m_ulStreamRegistryId, pName)) && pName) {
            const char* pszName = reinterpret_cast<const char*>(pName->GetBuffer());
            std::snprintf(m_szRecv, sizeof m_szRecv, "%s.received", pszName);
            std::snprintf(m_szLost, sizeof m_szLost, "%s.lost", pszName);
            std::snprintf(m_szClipBandwidth, sizeof m_szClipBandwidth, "%s.ClipBandwidth", pszName);
            pName->Release();
        }
    }
    if (m_szRecv[0])
        m_ulIDReceived = m_pRegistry->GetId(m_szRecv);
    if (m_szLost[0])
        m_ulIDLost = m_pRegistry->GetId(m_szLost);
    if (m_szClipBandwidth[0])
        m_ulIDClipBandwidth = m_pRegistry->GetId(m_szClipBandwidth);
}

// Playback that is not from a network, and one audio type over the QJA protocol, gets unlimited
// bandwidth at once. A network stream gets a loss check instead, provided that it has a rule book
// and a scheduler; otherwise nothing is started.
void QZASMStream::StartSubscription()
{
    if (!m_pSource)
        return;
    const bool bNetwork = !m_pSource->IsLocalSource() || m_pSource->IsSimulatedNetworkPlayback();
    std::string mimeType;
    StreamHeaderText(m_pHeader, "MimeType", mimeType);
    if (!bNetwork || (m_pSource->IsQJAProtocol() && mimeType == "audio/x-qj-auvela")) {
        m_ulLastBandwidth = kUnlimitedBandwidth;
        bool bTimeStampDelivery = false;
        SetBandwidthUsage(m_ulLastBandwidth, bTimeStampDelivery);
    } else if (m_pRuleBook && m_pScheduler) {
        m_pLossCB = new LossCheckCallback(this);
        // This reference belongs to the stream and is released in the destructor.
        m_pLossCB->AddRef();
        ScheduleLossCheck();
    }
}

QZASMStream::~QZASMStream()
{
    QZReleaseAndNull(m_pErrorMessages);
    // The check is removed while the scheduler is still held; m_pScheduler is released further
    // down.
    RemoveLossCheck();
    if (m_pLossCB) {
        // Another holder of a reference can keep the callback alive after the stream, so its
        // pointer back is cleared before the stream gives up its own.
        m_pLossCB->m_pOwner = nullptr;
        QZReleaseAndNull(m_pLossCB);
    }
    delete[] m_pSubsVars;
    delete[] m_pRuleBw;
    delete[] m_pRulePreData;
    delete[] m_pRuleTimeStampDelivery;
    delete[] m_pSubscribed;
    delete[] m_pEnableStates;
    QZReleaseAndNull(m_pASMSource);
    QZReleaseAndNull(m_pAtomicRuleChange);
    QZReleaseAndNull(m_pSource);
    QZReleaseAndNull(m_pHeader);
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pCCF);
    // Gives back the reference that AddStreamSink() took for each sink; the map itself holds bare
    // pointers.
    for (auto it = m_pSinks->Begin(); it != m_pSinks->End(); ++it)
        static_cast<IQZASMStreamSink*>(*it)->Release();
    m_pSinks->RemoveAll();
    delete m_pRuleState;
    delete m_pRuleBook;
    QZReleaseAndNull(m_pSubscriptionVariables);
    delete m_pSinks;
}

QZRESULT QZASMStream::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZASMStream2),
        QZ_QI_ENTRY(IQZASMStream),
        QZ_QI_ENTRY(IQZASMStream2),
        QZ_QI_ENTRY(IQZStreamBandwidthNegotiator),
        QZ_QI_ENTRY(IQZStreamBandwidthBias),
        QZ_QI_ENTRY(IQZASMProps),
        QZ_QI_ENTRY(IQZAtomicRuleGather),
    };
    return QIFind(entries, iid, out);
}

// A sink already in the map is refused, which keeps it at one reference and one notification per
// change.
QZRESULT QZASMStream::AddStreamSink(IQZASMStreamSink* pSink)
{
    void* pFound = nullptr;
    if (!pSink || m_pSinks->Lookup(pSink, pFound))
        return QZR_UNEXPECTED;
    pSink->AddRef();
    m_pSinks->SetAt(pSink, pSink);
    return QZR_OK;
}

QZRESULT QZASMStream::RemoveStreamSink(IQZASMStreamSink* pSink)
{
    if (!pSink || !m_pSinks->RemoveKey(pSink))
        return QZR_UNEXPECTED;
    pSink->Release();
    return QZR_OK;
}

// Stops at the first sink that fails and returns its result; the sinks after it are not told.
// Without sinks the result is QZR_OK.
QZRESULT QZASMStream::TellSinks(uint16_t unRuleNumber, bool bSubscribed)
{
    QZRESULT result = QZR_OK;
    for (auto it = m_pSinks->Begin(); it != m_pSinks->End() && QZ_SUCCEEDED(result); ++it) {
        auto* pSink = static_cast<IQZASMStreamSink*>(*it);
        result = bSubscribed ? pSink->RuleSubscribed(unRuleNumber) : pSink->RuleUnsubscribed(unRuleNumber);
    }
    return result;
}

// The stream's own records change before the source is asked. If the source refuses, its error is
// returned and the sinks hear nothing.
QZRESULT QZASMStream::Subscribe(uint16_t unRuleNumber)
{
    LogSubscription("Subscribe", this, m_pSource, m_unStreamNumber, unRuleNumber);
    // The array has m_unNumRules entries. A stream without a rule book can still be subscribed by
    // number, so larger numbers skip the array but go on to the source and the sinks.
    if (unRuleNumber < m_unNumRules)
        m_pSubscribed[unRuleNumber] = 1;
    if (m_pRuleState) {
        m_pRuleState->CompleteSubscribe(unRuleNumber);
        m_pRuleState->StartUnsubscribePending(unRuleNumber);
    }
    // With atomic changes the source learns of the rule from the flushed list, so a call here
    // would tell it twice.
    if (!m_pAtomicRuleChange && m_pASMSource) {
        QZRESULT result = m_pASMSource->Subscribe(m_unStreamNumber, unRuleNumber);
        if (QZ_FAILED(result))
            return result;
    }
    return TellSinks(unRuleNumber, true);
}

// Mirrors Subscribe(), with the same order and the same early return on a source failure.
QZRESULT QZASMStream::Unsubscribe(uint16_t unRuleNumber)
{
    LogSubscription("Unsubscribe", this, m_pSource, m_unStreamNumber, unRuleNumber);
    if (unRuleNumber < m_unNumRules)
        m_pSubscribed[unRuleNumber] = 0;
    if (m_pRuleState)
        m_pRuleState->CompleteUnsubscribe(unRuleNumber);
    if (!m_pAtomicRuleChange && m_pASMSource) {
        QZRESULT result = m_pASMSource->Unsubscribe(m_unStreamNumber, unRuleNumber);
        if (QZ_FAILED(result))
            return result;
    }
    return TellSinks(unRuleNumber, false);
}

// Marks the rule in the stream and in the rule book but does not recompute the subscription.
// Unknown rule numbers are ignored and still return QZR_OK.
QZRESULT QZASMStream::Disable(uint16_t unRuleNumber)
{
    if (m_pRuleBook && m_pEnableStates && unRuleNumber < m_unNumRules) {
        m_pEnableStates[unRuleNumber] = kDisabled;
        m_pRuleBook->Disable(unRuleNumber);
    }
    return QZR_OK;
}

QZRESULT QZASMStream::Enable(uint16_t unRuleNumber)
{
    if (m_pRuleBook && m_pEnableStates && unRuleNumber < m_unNumRules) {
        // While locked, the request is only noted. kDisabledByLock makes UnlockSubscriptions()
        // enable the rule later, even if Disable() had turned it off before.
        if (m_bLocked) {
            m_pEnableStates[unRuleNumber] = kDisabledByLock;
        } else {
            m_pEnableStates[unRuleNumber] = kEnabled;
            m_pRuleBook->Enable(unRuleNumber);
        }
    }
    return QZR_OK;
}

// Without a rule book everything counts as enabled. With one, a rule number out of range and a
// rule held back by the lock both give 0.
int32_t QZASMStream::IsEnabled(uint16_t unRuleNumber)
{
    if (!m_pRuleBook || !m_pEnableStates)
        return 1;
    return unRuleNumber < m_unNumRules && m_pEnableStates[unRuleNumber] == kEnabled ? 1 : 0;
}

// Freezes the current choice by disabling each enabled rule that is not subscribed, so that
// recomputing cannot select it. With subscriptions 1, 0, 0 and rule 2 disabled by request, rule 1
// becomes kDisabledByLock and rule 2 stays kDisabled.
QZRESULT QZASMStream::LockSubscriptions()
{
    if (!m_pRuleBook || !m_pEnableStates)
        return QZR_FAIL;
    if (m_bLocked)
        return QZR_OK;
    // Before the first evaluation there is no choice to keep, and disabling every unsubscribed
    // rule would leave none to select. The lock is still set, so Enable() calls are deferred.
    if (!(m_flags & kFirstEvaluationPending)) {
        for (uint16_t i = 0; i < m_unNumRules; ++i) {
            if (!m_pSubsVars[i] && m_pEnableStates[i] == kEnabled) {
                m_pEnableStates[i] = kDisabledByLock;
                m_pRuleBook->Disable(i);
            }
        }
        m_pRuleBook->ReCompute();
    }
    m_bLocked = true;
    return QZR_OK;
}

// Enables only the rules marked kDisabledByLock; those turned off through Disable() stay off. One
// recomputation after the loop covers them all.
QZRESULT QZASMStream::UnlockSubscriptions()
{
    if (!m_pRuleBook || !m_pEnableStates)
        return QZR_FAIL;
    if (!m_bLocked)
        return QZR_OK;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pEnableStates[i] == kDisabledByLock) {
            m_pEnableStates[i] = kEnabled;
            m_pRuleBook->Enable(i);
        }
    }
    m_pRuleBook->ReCompute();
    m_bLocked = false;
    return QZR_OK;
}

bool QZASMStream::AreSubscriptionsLocked() { return m_bLocked; }

QZRESULT QZASMStream::HandleSlowSource(uint32_t) { return QZR_OK; }

// Zero stands for no fixed bandwidth: it is written to ulBandwidth and QZR_FAIL is returned.
QZRESULT QZASMStream::GetFixedBandwidth(uint32_t& ulBandwidth)
{
    ulBandwidth = m_ulFixedBandwidth;
    return m_ulFixedBandwidth ? QZR_OK : QZR_FAIL;
}

QZRESULT QZASMStream::UnRegister()
{
    m_bNegotiated = false;
    RemoveLossCheck();
    return QZR_OK;
}

QZRESULT QZASMStream::GetBiasFactor(int32_t& lBias)
{
    lBias = m_lBias;
    return QZR_OK;
}

QZRESULT QZASMStream::SetBiasFactor(int32_t lBias)
{
    m_lBias = lBias;
    return QZR_OK;
}

QZRESULT QZASMStream::GetPreData(uint32_t& ulPreData)
{
    ulPreData = m_ulCurrentPreData;
    return m_ulCurrentPreData ? QZR_OK : QZR_FAIL;
}

// Falls back to the last limit while no current bandwidth is known, and fails only if both are 0.
QZRESULT QZASMStream::GetBandwidth(uint32_t& ulBandwidth)
{
    ulBandwidth = m_ulCurrentBandwidth ? m_ulCurrentBandwidth : m_ulLastLimitBandwidth;
    return ulBandwidth ? QZR_OK : QZR_FAIL;
}

// Keeps the caller's pointer, not a copy, so the list must outlive its use here.
QZRESULT QZASMStream::RuleGather(CQZSimpleList* pChanges)
{
    m_pGatheredList = pChanges;
    return QZR_OK;
}

// Passes the list on without taking it over; the caller still owns the records and deletes them
// afterwards. The source's own result is not returned.
QZRESULT QZASMStream::RuleFlush(CQZSimpleList* pChanges)
{
    if (!m_pAtomicRuleChange)
        return QZR_FAIL;
    m_pAtomicRuleChange->RuleChange(pChanges);
    return QZR_OK;
}

// Moves the stream's rule calls to another source. With a null source both interfaces end up null,
// and rule changes then reach only the sinks.
QZRESULT QZASMStream::ResetASMSource(QZStreamSourceLink* pNewSource)
{
    QZReleaseAndNull(m_pASMSource);
    void* pOut = nullptr;
    if (pNewSource && QZ_SUCCEEDED(pNewSource->QueryInterface(IID_IQZASMSource, &pOut)))
        m_pASMSource = static_cast<IQZASMSource*>(pOut);
    // Queried again only if the old source had it. A stream that subscribed rule by rule goes on
    // doing so, whatever the new source offers.
    if (m_pAtomicRuleChange) {
        QZReleaseAndNull(m_pAtomicRuleChange);
        pOut = nullptr;
        if (pNewSource && QZ_SUCCEEDED(pNewSource->QueryInterface(IID_IQZAtomicRuleChange, &pOut)))
            m_pAtomicRuleChange = static_cast<IQZAtomicRuleChange*>(pOut);
    }
    if (m_pRuleBook) {
        // Subscriptions made at the old source do not hold at the new one, so no rule counts as
        // selected any more.
        for (uint16_t i = 0; i < m_unNumRules; ++i)
            m_pSubsVars[i] = 0;
    }
    ResolveRegistryIds();
    return QZR_OK;
}

// The pointer must be nulled, since Subscribe() and Unsubscribe() test it before use and the
// destructor deletes it again.
void QZASMStream::ResetASMRuleState()
{
    delete m_pRuleState;
    m_pRuleState = nullptr;
}
