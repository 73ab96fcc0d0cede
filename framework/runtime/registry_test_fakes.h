// Stand-ins for the registry's tests: a context that hands out a minimal class factory and
// whatever registry, scheduler and interrupt state a test gives it; a watch response that
// records what it is told; a scheduler that keeps its entries until the test runs them; an
// interrupt state answering what the test sets or per thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"

namespace registry_test {

// The context owns one reference to each object it hands out. A test can therefore drop its own
// reference after setting an object, and must set null or release the context to let the object
// go.
class FakeContext final : public IUnknown {
public:
    // A new factory starts without a reference, so the context takes one here and gives it back in
    // the destructor.
    FakeContext() { m_pFactory->AddRef(); }
    ~FakeContext()
    {
        m_pFactory->Release();
        Set(m_pRegistry, nullptr);
        Set(m_pScheduler, nullptr);
        Set(m_pInterruptState, nullptr);
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The table is built anew on each call, so it shows the slots as they are now. An unset
        // slot is listed with a null pointer.
        const QZInterfaceEntry entries[] = {{&IID_IUnknown, this},
                                            {&IID_IQZCommonClassFactory, m_pFactory},
                                            {&IID_IQZRegistry, m_pRegistry},
                                            {&IID_IQZScheduler, m_pScheduler},
                                            {&IID_IQZInterruptState, m_pInterruptState}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    void SetRegistry(IQZRegistry* p) { Set(m_pRegistry, p); }
    void SetScheduler(IQZScheduler* p) { Set(m_pScheduler, p); }
    void SetInterruptState(IQZInterruptState* p) { Set(m_pInterruptState, p); }

private:
    template <class I>
    static void Set(I*& slot, std::type_identity_t<I>* p)
    {
        // The new reference is taken before the old one is dropped, so setting the same object
        // again cannot destroy it in between.
        if (p)
            p->AddRef();
        if (slot)
            slot->Release();
        slot = p;
    }

    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
    IQZRegistry* m_pRegistry = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZInterruptState* m_pInterruptState = nullptr;
};

// One notification as a test compares it. The property type passed to the response is not kept, so
// two events are equal when kind, id and parent agree.
struct Event {
    log_event event;
    uint32_t id;
    uint32_t parentId;
    bool operator==(const Event& o) const { return event == o.event && id == o.id && parentId == o.parentId; }
};

// Records every notification; answers IQZInterruptSafe only when made interrupt-safe.
class RecordingResponse final : public IQZPropWatchResponse, public IQZInterruptSafe {
public:
    // The two flags are independent: the first decides whether the interface is offered at all,
    // the second what it answers. With (true, false) the response can be asked and says no.
    explicit RecordingResponse(bool bAnswersInterruptSafe = false, bool bSafe = false)
        : m_bAnswersInterruptSafe(bAnswersInterruptSafe), m_bSafe(bSafe)
    {
    }
    virtual ~RecordingResponse() { ++s_destroyed; }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The cast picks the IQZInterruptSafe base, whose address within the object differs from
        // that of the first base. A null entry stands for a response that does not offer the
        // interface.
        const QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZPropWatchResponse), QZ_QI_ENTRY(IQZPropWatchResponse),
            {&IID_IQZInterruptSafe, m_bAnswersInterruptSafe ? static_cast<IQZInterruptSafe*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT AddedProp(uint32_t id, _QZPropType, uint32_t parent) override { return Record({LOG_EVENT_ADDED, id, parent}); }
    QZRESULT ModifiedProp(uint32_t id, _QZPropType, uint32_t parent) override
    {
        return Record({LOG_EVENT_MODIFIED, id, parent});
    }
    QZRESULT DeletedProp(uint32_t id, uint32_t parent) override { return Record({LOG_EVENT_DELETED, id, parent}); }
    bool IsInterruptSafe() override { return m_bSafe; }

    // Returns a copy made under the lock, so a test can go through it while other threads keep
    // recording.
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t EventCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }
    // Waits (at most 10 s) until at least count notifications were recorded.
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is checked before the first wait and after each wake-up, so a count
        // reached earlier returns true at once and a spurious wake-up does no harm.
        return m_recorded.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= count; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    // Called after each recorded event, on the notifying thread.
    std::function<void(const Event&)> onEvent;

    // Counts over all instances and is not reset by Clear, so a test should compare it with the
    // value it read beforehand.
    static inline std::atomic<int> s_destroyed{0};

private:
    // The lock covers only the append. It is released before onEvent runs, so the callback may
    // call Events, EventCount or Clear, or cause another notification, without locking the same
    // mutex twice.
    QZRESULT Record(const Event& e)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(e);
        }
        m_recorded.notify_all();
        // onEvent is read without the lock, so it has to be set before notifications can arrive
        // from another thread.
        if (onEvent)
            onEvent(e);
        return QZR_OK;
    }

    bool m_bAnswersInterruptSafe;
    bool m_bSafe;
    std::mutex m_mutex;
    std::condition_variable m_recorded;
    std::vector<Event> m_events;
};

// Keeps entered callbacks (with a reference) until RunAll runs them; thread-safe.
class FakeScheduler final : public IQZScheduler {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~FakeScheduler()
    {
        // Entries that were neither run nor removed are released here without being called.
        for (auto& entry : m_entries)
            entry.second->Release();
    }

    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t) override
    {
        // The delay is ignored, as is the time in AbsoluteEnter: an entry is due whenever the test
        // calls RunAll.
        return AbsoluteEnter(pCallback, QZTimeval{0, 0});
    }
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval) override
    {
        if (!pCallback)
            return 0;
        // The reference is taken before the entry becomes visible, since another thread may run
        // and release it as soon as the lock is free.
        pCallback->AddRef();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Handles count up from 1, which leaves 0 to mean that nothing was entered. The map sorts
        // by handle, and this gives RunAll its oldest-first order.
        m_entries[++m_ulNext] = pCallback;
        ++m_ulEntered;
        m_changed.notify_all();
        return m_ulNext;
    }
    QZRESULT Remove(uint32_t ulHandle) override
    {
        IQZCallback* callback = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(ulHandle);
            // A handle that is unknown, already run or already removed still answers QZR_OK, but
            // does not raise the Removed count.
            if (it == m_entries.end())
                return QZR_OK;
            callback = it->second;
            m_entries.erase(it);
            ++m_ulRemoved;
        }
        // Released outside the lock, because dropping the last reference runs the callback's
        // destructor, which may call into this scheduler.
        callback->Release();
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return QZTimeval{0, 0}; }

    // Runs every entry waiting now, oldest first; the number run.
    size_t RunAll()
    {
        std::map<uint32_t, IQZCallback*> due;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Taking the whole map lets callbacks run without the lock and enter new ones, which
            // wait for the next RunAll. If one of two due entries enters a third, this returns 2
            // and Waiting then gives 1. Remove no longer finds an entry once it is taken.
            due.swap(m_entries);
        }
        for (auto& entry : due) {
            entry.second->Func();
            entry.second->Release();
        }
        return due.size();
    }
    // Waits until an entry waits or the stop flag is set; false on stop or deadline.
    bool WaitForEntry(const std::atomic<bool>& stop)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Stop wins over a waiting entry: with both present the result is false.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return stop || !m_entries.empty(); }) &&
               !stop;
    }
    // Changing the stop flag does not by itself wake a waiter; calling this afterwards makes
    // WaitForEntry look at the flag again.
    void Wake() { m_changed.notify_all(); }

    size_t Waiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }
    // The total ever entered, including entries since run or removed; Waiting gives only those
    // still held.
    uint32_t Entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ulEntered;
    }
    uint32_t Removed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ulRemoved;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint32_t, IQZCallback*> m_entries;
    uint32_t m_ulNext = 0;
    uint32_t m_ulEntered = 0;
    uint32_t m_ulRemoved = 0;
};

// At interrupt time while the flag is set, or on the thread named interrupt thread.
class FakeInterruptState final : public IQZInterruptState {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZInterruptState), QZ_QI_ENTRY(IQZInterruptState)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~FakeInterruptState() = default;

    bool AtInterruptTime() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_bThreadSet tells whether m_thread was ever given, so no thread is compared with a
        // default id. The answer depends on the calling thread: with only the thread set, other
        // threads get false.
        return m_bAtInterrupt || (m_bThreadSet && std::this_thread::get_id() == m_thread);
    }
    void SetAtInterrupt(bool b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAtInterrupt = b;
    }
    // A later call replaces the thread. SetAtInterrupt(false) does not undo this setting.
    void SetInterruptThread(std::thread::id id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_thread = id;
        m_bThreadSet = true;
    }

private:
    std::mutex m_mutex;
    bool m_bAtInterrupt = false;
    bool m_bThreadSet = false;
    std::thread::id m_thread;
};

// The pointer starts as null, so a creation that sets nothing gives null. Otherwise the caller
// releases the buffer.
inline IQZBuffer* MakeString(IUnknown* pContext, const char* pszText)
{
    IQZBuffer* buffer = nullptr;
    CreateStringBufferCCF(buffer, pszText, pContext);
    return buffer;
}

// Reads up to the first zero byte, so the buffer must hold terminated text. Null and empty buffers
// both give an empty string; the caller keeps its reference.
inline std::string Text(IQZBuffer* pBuffer)
{
    if (!pBuffer || pBuffer->GetSize() == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()));
}

}  // namespace registry_test
