// The interfaces of stream rule subscription: a source's rule delivery (IQZASMSource), the
// transport's all-at-once rule change (IQZAtomicRuleChange) with its change record, the
// sinks told of subscriptions, and the rule-subscription stream's own interfaces as the
// bandwidth manager, the buffering state and the transport use them.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

// Starts or stops delivering the packets of one rule of a stream.
class IQZASMSource : public IUnknown {
public:
    virtual QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) = 0;
    virtual QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) = 0;

protected:
    ~IQZASMSource() = default;
};

// One rule change of a gathered or local list (8 bytes).
struct QZRuleChangeRecord {
    uint16_t unRuleNumber;
    uint16_t unStreamNumber;
    // 1 subscribe, 0 unsubscribe.
    int32_t bSubscribe;
};

// Sends every change of the list (items are QZRuleChangeRecord pointers) to the server at
// once. The caller keeps the list and its records: RuleChange copies what it keeps.
class IQZAtomicRuleChange : public IUnknown {
public:
    virtual QZRESULT RuleChange(CQZSimpleList* pChanges) = 0;

protected:
    ~IQZAtomicRuleChange() = default;
};

class IQZASMStreamSink : public IUnknown {
public:
    virtual QZRESULT RuleSubscribed(uint16_t unRuleNumber) = 0;
    virtual QZRESULT RuleUnsubscribed(uint16_t unRuleNumber) = 0;

protected:
    ~IQZASMStreamSink() = default;
};

class IQZASMStream : public IUnknown {
public:
    virtual QZRESULT AddStreamSink(IQZASMStreamSink* pSink) = 0;
    virtual QZRESULT RemoveStreamSink(IQZASMStreamSink* pSink) = 0;
    virtual QZRESULT Subscribe(uint16_t unRuleNumber) = 0;
    virtual QZRESULT Unsubscribe(uint16_t unRuleNumber) = 0;

protected:
    ~IQZASMStream() = default;
};

class IQZASMStream2 : public IQZASMStream {
public:
    virtual QZRESULT Disable(uint16_t unRuleNumber) = 0;
    virtual QZRESULT Enable(uint16_t unRuleNumber) = 0;
    virtual QZRESULT ReCompute() = 0;
    // 1 enabled, 0 disabled.
    virtual int32_t IsEnabled(uint16_t unRuleNumber) = 0;
    virtual QZRESULT LockSubscriptions() = 0;
    virtual QZRESULT UnlockSubscriptions() = 0;
    virtual bool AreSubscriptionsLocked() = 0;

protected:
    ~IQZASMStream2() = default;
};

// What the bandwidth manager negotiates with a stream. Bandwidths in bits per second.
class IQZStreamBandwidthNegotiator : public IUnknown {
public:
    // In: the granted bandwidth; out: the bandwidth of the rules then subscribed.
    virtual QZRESULT SetBandwidthUsage(uint32_t& ulBandwidth, bool& bTimeStampDelivery) = 0;
    virtual QZRESULT HandleSlowSource(uint32_t ulBandwidth) = 0;
    // QZR_FAIL for a stream without a fixed bandwidth (1: whatever is left over).
    virtual QZRESULT GetFixedBandwidth(uint32_t& ulBandwidth) = 0;
    // Writes the ascending bandwidths at which the subscription changes; the array has room
    // for GetNumThresholds values.
    virtual QZRESULT GetThresholdInfo(float* pThresholds, uint32_t& ulNumThresholds) = 0;
    virtual QZRESULT UnRegister() = 0;
    virtual uint32_t GetNumThresholds() = 0;

protected:
    ~IQZStreamBandwidthNegotiator() = default;
};

class IQZStreamBandwidthBias : public IUnknown {
public:
    virtual QZRESULT GetBiasFactor(int32_t& lBias) = 0;
    virtual QZRESULT SetBiasFactor(int32_t lBias) = 0;

protected:
    ~IQZStreamBandwidthBias() = default;
};

// The pre-data and bandwidth of the subscribed rules.
class IQZASMProps : public IUnknown {
public:
    virtual QZRESULT GetPreData(uint32_t& ulPreData) = 0;
    virtual QZRESULT GetBandwidth(uint32_t& ulBandwidth) = 0;

protected:
    ~IQZASMProps() = default;
};

// While a list is gathered, rule changes are appended to it instead of being sent.
class IQZAtomicRuleGather : public IUnknown {
public:
    // Null ends gathering. The list is not owned.
    virtual QZRESULT RuleGather(CQZSimpleList* pChanges) = 0;
    // Hands the list to the source's IQZAtomicRuleChange.
    virtual QZRESULT RuleFlush(CQZSimpleList* pChanges) = 0;

protected:
    ~IQZAtomicRuleGather() = default;
};
