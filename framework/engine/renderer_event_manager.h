// Renderer events: a renderer fires a named event (clip URL, optional fragment, event name,
// optional properties) from any thread; the manager queues it and delivers the queue from one
// zero-delay scheduler callback on the engine thread to every event sink whose filter rules
// let the event through. The queue and the pending delivery are guarded by a recursive mutex
// made through the context's class factory; sinks and rules belong on the engine thread.
#pragma once

#include <cstdint>

#include "framework/engine/renderer_event_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"

class CQZGenericCallback;

// One queued event; holds its buffers and properties (fragment and properties may be null).
class CRendererEvent {
public:
    CRendererEvent(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName, IQZValues* pProperties);
    ~CRendererEvent();
    CRendererEvent(const CRendererEvent&) = delete;
    CRendererEvent& operator=(const CRendererEvent&) = delete;

    IQZBuffer* m_pURL;
    IQZBuffer* m_pFragment;
    IQZBuffer* m_pEventName;
    IQZValues* m_pProperties;
};

// A sink's filter rule: any of the text properties "url", "fragment" and "eventName".
class CEventSinkFilterRule {
public:
    explicit CEventSinkFilterRule(IQZValues* pRule);
    ~CEventSinkFilterRule();
    CEventSinkFilterRule(const CEventSinkFilterRule&) = delete;
    CEventSinkFilterRule& operator=(const CEventSinkFilterRule&) = delete;

    // Each of the three is absent from both or present in both with equal texts (case counts).
    bool IsSame(const CEventSinkFilterRule& other) const;
    // Each of the three the rule holds is matched by the event's buffer of the same text;
    // one it lacks accepts anything, a missing fragment too.
    bool Passes(const CRendererEvent& event) const;

    IQZValues* m_pRule;
};

class CRendererEventManager final : public IQZEventManager, public IQZCallback {
public:
    // Holds the context (with a reference): it gives the scheduler and, now, the mutex.
    explicit CRendererEventManager(IUnknown* pContext);
    virtual ~CRendererEventManager();
    CRendererEventManager(const CRendererEventManager&) = delete;
    CRendererEventManager& operator=(const CRendererEventManager&) = delete;

    // Answers IUnknown, IQZEventManager and IQZCallback; QZR_FAIL for a null out-pointer.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_FAIL for null; a sink already added stays as it is. A new sink gets every event.
    QZRESULT AddEventSink(IQZEventSink* pSink) override;
    // Drops the sink and its rules; QZR_OK whether or not it was there.
    QZRESULT RemoveEventSink(IQZEventSink* pSink) override;
    // QZR_FAIL without sink, rule or registration; a rule the same as one kept is dropped.
    QZRESULT AddEventSinkFilterRule(IQZEventSink* pSink, IQZValues* pRule) override;
    // QZR_FAIL without sink, rule, registration or rule list; QZR_OK whether one was removed.
    // A sink whose rules are all removed gets nothing.
    QZRESULT RemoveEventSinkFilterRule(IQZEventSink* pSink, IQZValues* pRule) override;
    // Queues the event and enters the delivery unless one is pending. QZR_FAIL without URL or
    // event name, or without a scheduler.
    QZRESULT FireEvent(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName,
                       IQZValues* pProperties) override;
    // The delivery: takes the queued events off under the mutex and hands them to the sinks
    // in order. Events fired meanwhile wait for the next delivery, which they schedule.
    QZRESULT Func() override;

    // Cancels a pending delivery and releases the scheduler, the context, the sinks with their
    // rules, the queued events and the mutex.
    QZRESULT Close();

    IQZMutex* GetMutex() const { return m_pMutex; }
    bool IsDeliveryPending() const { return m_ulPendingHandle != 0; }

private:
    static void Deliver(void* pContext);
    void Lock();
    void Unlock();
    // Null when the sink was never added.
    CQZSimpleList* RulesOf(IQZEventSink* pSink, bool& bRegistered) const;
    bool ShouldGet(IQZEventSink* pSink, const CRendererEvent& event) const;
    static void DeleteRules(CQZSimpleList* pRules);

    IUnknown* m_pContext;
    IQZScheduler* m_pScheduler = nullptr;
    CQZSimpleList* m_pSinks = nullptr;
    CQZMapPtrToPtr* m_pFilters = nullptr;
    CQZGenericCallback* m_pCallback = nullptr;
    uint32_t m_ulPendingHandle = 0;
    CQZSimpleList* m_pQueue = nullptr;
    IQZMutex* m_pMutex = nullptr;
};
