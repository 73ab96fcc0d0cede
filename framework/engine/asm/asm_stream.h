// The rule-subscription stream of one stream object. It holds the stream header's
// "ASMRuleBook", evaluates it with the bandwidth the bandwidth manager grants and the packet
// loss the registry shows, subscribes and unsubscribes rules at the source (or gathers the
// changes for the transport), tells its sinks, keeps the subscribed rules' bandwidth and
// pre-data, and decides whether packets after the stream's end time are still delivered.
// Engine thread; no lock of its own; the count changes atomically.
#pragma once

#include <cstdint>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"

class ASMRuleBook;
class CASMRuleState;
class IQZStream3;
class QZStreamSourceLink;

class QZASMStream final : public IQZASMStream2,
                          public IQZStreamBandwidthNegotiator,
                          public IQZStreamBandwidthBias,
                          public IQZASMProps,
                          public IQZAtomicRuleGather {
public:
    // Bits of m_flags.
    static constexpr uint8_t kTimeStampDelivered = 1u << 0;
    static constexpr uint8_t kFirstEvaluationPending = 1u << 1;
    static constexpr uint8_t kHasExpression = 1u << 2;
    static constexpr uint8_t kEndOneRuleEndAll = 1u << 3;

    // Enable states of a rule.
    static constexpr uint8_t kEnabled = 0;
    static constexpr uint8_t kDisabled = 1;
    static constexpr uint8_t kDisabledByLock = 2;

    // Count 0. Reads the stream's header, number and registry id; takes the registry,
    // scheduler, class factory and error messages of the source's player; builds the rule
    // book; a local source subscribes at unlimited bandwidth at once, a network source with
    // a rule book starts its loss check.
    QZASMStream(IQZStream3* pStream, QZStreamSourceLink* pSource);
    QZASMStream(const QZASMStream&) = delete;
    QZASMStream& operator=(const QZASMStream&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT AddStreamSink(IQZASMStreamSink* pSink) override;
    QZRESULT RemoveStreamSink(IQZASMStreamSink* pSink) override;
    QZRESULT Subscribe(uint16_t unRuleNumber) override;
    QZRESULT Unsubscribe(uint16_t unRuleNumber) override;
    QZRESULT Disable(uint16_t unRuleNumber) override;
    QZRESULT Enable(uint16_t unRuleNumber) override;
    QZRESULT ReCompute() override;
    // 1 for an enabled rule (and without a rule book), 0 for a disabled one.
    int32_t IsEnabled(uint16_t unRuleNumber) override;
    QZRESULT LockSubscriptions() override;
    // QZR_OK after unlocking and when not locked.
    QZRESULT UnlockSubscriptions() override;
    bool AreSubscriptionsLocked() override;

    QZRESULT SetBandwidthUsage(uint32_t& ulBandwidth, bool& bTimeStampDelivery) override;
    QZRESULT HandleSlowSource(uint32_t ulBandwidth) override;
    QZRESULT GetFixedBandwidth(uint32_t& ulBandwidth) override;
    QZRESULT GetThresholdInfo(float* pThresholds, uint32_t& ulNumThresholds) override;
    QZRESULT UnRegister() override;
    // The most values GetThresholdInfo writes: 1 without a rule book.
    uint32_t GetNumThresholds() override;

    QZRESULT GetBiasFactor(int32_t& lBias) override;
    QZRESULT SetBiasFactor(int32_t lBias) override;

    QZRESULT GetPreData(uint32_t& ulPreData) override;
    QZRESULT GetBandwidth(uint32_t& ulBandwidth) override;

    QZRESULT RuleGather(CQZSimpleList* pChanges) override;
    QZRESULT RuleFlush(CQZSimpleList* pChanges) override;

    // Takes the rule delivery (and rule-change interface) of the new source; every current
    // subscription is forgotten and the registry ids are looked up again.
    QZRESULT ResetASMSource(QZStreamSourceLink* pNewSource);
    // For a packet past the stream's end time: deliver it, and is the stream's end reached.
    // A rule number at or above the rule count is delivered without reaching the end.
    QZRESULT PostEndTimePacket(IQZPacket* pPacket, bool& bDeliver, bool& bEndReached);
    // Deletes the rule state.
    void ResetASMRuleState();
    bool IsTimeStampDelivery() const { return (m_flags & kTimeStampDelivered) != 0; }
    // The rule book has conditions, so its subscription can change with the bandwidth.
    bool HasExpression() const { return (m_flags & kHasExpression) != 0; }

private:
    // Runs the rule evaluation once a second while the stream is negotiated; holds no
    // reference on the stream.
    class LossCheckCallback final : public IQZCallback {
    public:
        explicit LossCheckCallback(QZASMStream* pOwner) : m_pOwner(pOwner) {}
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        QZ_REFCOUNT_IMPL
        QZRESULT Func() override;

        QZASMStream* m_pOwner;
        uint32_t m_ulHandle = 0;

    private:
        ~LossCheckCallback() = default;
    };

    ~QZASMStream();

    void ReadRuleBook(const char* pszRuleBook);
    void StartSubscription();
    void ResolveRegistryIds();
    // lost x 100 / received from the registry; 0 without a registry or when nothing arrived.
    float PacketLoss();
    void Recalc();
    void RecalcCurrentProps();
    void ScheduleLossCheck();
    void RemoveLossCheck();
    QZRESULT TellSinks(uint16_t unRuleNumber, bool bSubscribed);

    uint8_t m_flags = kFirstEvaluationPending;
    CQZMapPtrToPtr* m_pSinks = nullptr;
    IQZValues* m_pHeader = nullptr;
    uint16_t m_unStreamNumber = 0;
    uint16_t m_unNumRules = 0;
    uint32_t m_ulStreamRegistryId = 0;
    QZStreamSourceLink* m_pSource = nullptr;
    IQZASMSource* m_pASMSource = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZCommonClassFactory* m_pCCF = nullptr;
    IQZAtomicRuleChange* m_pAtomicRuleChange = nullptr;
    ASMRuleBook* m_pRuleBook = nullptr;
    LossCheckCallback* m_pLossCB = nullptr;
    uint32_t m_ulLastBandwidth = 0;
    uint32_t m_ulFixedBandwidth = 0;
    int32_t* m_pSubsVars = nullptr;
    uint32_t* m_pRuleBw = nullptr;
    uint32_t* m_pRulePreData = nullptr;
    int32_t* m_pRuleTimeStampDelivery = nullptr;
    uint32_t m_ulCurrentPreData = 0;
    uint32_t m_ulCurrentBandwidth = 0;
    uint32_t m_ulLastLimitBandwidth = 0;
    int32_t m_lBias = 0;
    bool m_bNegotiated = false;
    uint32_t m_ulIDReceived = 0;
    uint32_t m_ulIDLost = 0;
    uint32_t m_ulIDClipBandwidth = 0;
    char m_szRecv[256] = {};
    char m_szLost[256] = {};
    char m_szClipBandwidth[256] = {};
    CQZSimpleList* m_pGatheredList = nullptr;
    IQZValues* m_pSubscriptionVariables = nullptr;
    int32_t* m_pSubscribed = nullptr;
    CASMRuleState* m_pRuleState = nullptr;
    uint8_t* m_pEnableStates = nullptr;
    bool m_bLocked = false;
    IQZErrorMessages* m_pErrorMessages = nullptr;
};
