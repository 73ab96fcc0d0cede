// Test callbacks for the scheduler and its queues: each records its id in a shared log when
// it runs, may run an action, and may answer IQZInterruptSafe or IQZInterruptOnly.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

// Ids in the order their callbacks ran; shared between threads.
class RunLog {
public:
    void Add(int id)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ids.push_back(id);
    }
    std::vector<int> Ids()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ids;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ids.size();
    }

private:
    std::mutex m_lock;
    std::vector<int> m_ids;
};

class RecordingCallback final : public IQZCallback, public IQZInterruptSafe, public IQZInterruptOnly {
public:
    RecordingCallback(RunLog& log, int id) : m_log(log), m_id(id) { s_live.fetch_add(1); }
    ~RecordingCallback() { s_live.fetch_sub(1); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZCallback),
            QZ_QI_ENTRY(IQZCallback),
            {&IID_IQZInterruptSafe, m_bAnswersSafe ? static_cast<IQZInterruptSafe*>(this) : nullptr},
            {&IID_IQZInterruptOnly, m_bAnswersOnly ? static_cast<IQZInterruptOnly*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Func() override
    {
        m_log.Add(m_id);
        if (m_action)
            m_action();
        return QZR_FAIL;
    }
    bool IsInterruptSafe() override { return m_bSafe; }
    bool IsInterruptOnly() override { return m_bOnly; }

    // A new callback with one reference for the caller.
    static RecordingCallback* Make(RunLog& log, int id)
    {
        auto* callback = new RecordingCallback(log, id);
        callback->AddRef();
        return callback;
    }

    uint32_t RefCount() const { return static_cast<uint32_t>(m_lRefCount.load()); }

    RunLog& m_log;
    int m_id;
    std::function<void()> m_action;
    bool m_bAnswersSafe = false;
    bool m_bSafe = false;
    bool m_bAnswersOnly = false;
    bool m_bOnly = false;

    static inline std::atomic<int> s_live{0};
};
