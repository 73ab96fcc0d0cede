// Stand-ins for the data-type converter's tests: a thread-safe trace of what its output, its
// response and a progress sink were told; a file-format driver whose pass is a script the test
// writes; a converter that makes that driver; and a scheduler run on an engine-loop thread of
// its own, as the converter's asynchronous mode needs.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/pipeline/data_type_converter.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_data_type_driver_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/qz_thread_objects.h"

namespace converter_test {

inline constexpr auto kDeadline = std::chrono::seconds(20);

inline std::string Hex(QZRESULT status)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(status));
    return text;
}

// Lines in the order they were added, from any thread.
class Trace {
public:
    void Add(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    size_t Count(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    // True once the line is there; false when the deadline passed first.
    bool WaitFor(const std::string& line)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline,
                                  [&] { return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The converter's output: "file", "stream <Duration>", "done <n>", "packet <time>", "term <status>".
class TraceOutput final : public IQZSourceInput {
public:
    explicit TraceOutput(Trace& trace) : m_trace(trace) {}
    virtual ~TraceOutput() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZSourceInput)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(QZRESULT, IQZValues*) override { return Note("file"); }
    QZRESULT OnStreamHeader(QZRESULT, IQZValues* pHeader) override
    {
        return Note("stream " + std::to_string(pipeline_test::NumberOf(pHeader, "Duration", 0)));
    }
    QZRESULT OnStreamDone(QZRESULT, uint16_t unStreamNumber) override
    {
        return Note("done " + std::to_string(unStreamNumber));
    }
    QZRESULT OnPacket(QZRESULT, IQZPacket* pPacket) override
    {
        return Note("packet " + (pPacket ? std::to_string(pPacket->GetTime()) : std::string("null")));
    }
    QZRESULT OnTermination(QZRESULT status) override { return Note("term " + Hex(status)); }

    // Runs after each line is noted, on the delivering thread.
    std::function<void(const std::string&)> m_onEvent;
    QZRESULT m_answer = QZR_OK;

private:
    QZRESULT Note(const std::string& line)
    {
        m_trace.Add(line);
        if (m_onEvent)
            m_onEvent(line);
        return m_answer;
    }

    Trace& m_trace;
};

// "progress <n>" and "terminate <status>"; a sink adds "sink <n>", "sink start", "sink complete".
class TraceResponse final : public IQZDataTypeDriverResponse, public IQZProgressSink {
public:
    explicit TraceResponse(Trace& trace) : m_trace(trace) {}
    virtual ~TraceResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZDataTypeDriverResponse),
                                      QZ_QI_ENTRY(IQZDataTypeDriverResponse), QZ_QI_ENTRY(IQZProgressSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnProgress(uint32_t ulPercent) override { return Note("progress " + std::to_string(ulPercent)); }
    QZRESULT OnTerminate(QZRESULT status) override { return Note("terminate " + Hex(status)); }
    QZRESULT OnProgressPercent(uint32_t ulPercent) override { return Note("sink " + std::to_string(ulPercent)); }
    QZRESULT OnProgressStart(uint32_t ulStart) override { return Note("sink start " + std::to_string(ulStart)); }
    QZRESULT OnProgressComplete() override { return Note("sink complete"); }

private:
    QZRESULT Note(const std::string& line)
    {
        m_trace.Add(line);
        return QZR_OK;
    }

    Trace& m_trace;
};

// A driver whose pass is the test's script, run inside Drive on the driving thread with the
// sink Init was given. Everything the converter asks of it is noted.
class ScriptedDriver final : public ConverterDriver {
public:
    ScriptedDriver() { m_pContext->AddRef(); }
    virtual ~ScriptedDriver()
    {
        Close(1);
        m_pContext->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(ConverterDriver)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT SetClientContext(IUnknown* pClientContext) override
    {
        QZReleaseAndNull(m_pClientContext);
        m_pClientContext = QZHeld(pClientContext);
        m_pClientContextSeen = pClientContext;
        return QZR_OK;
    }
    QZRESULT InitContext(uint32_t bCallerOwnsContext, const char*, const char*, int32_t, int32_t,
                         IQZValues*) override
    {
        m_ulOwnsContext = bCallerOwnsContext;
        return QZR_OK;
    }
    QZRESULT GetContext(IUnknown*& pContext) override
    {
        pContext = m_bHasContext ? QZHeld<IUnknown>(m_pContext) : nullptr;
        return m_bHasContext ? QZR_OK : QZR_FAIL;
    }
    QZRESULT Init(const char*, const char*, const char*, IQZValues* pOptions, IQZSourceInput* pFinalSink,
                  IQZFileWriter*, IQZSourceHandler** ppExtraStages, IQZFileWriterMonitor*) override
    {
        Close(0);
        m_pOptions = QZHeld(pOptions);
        m_pSink = QZHeld(pFinalSink);
        for (IQZSourceHandler** stage = ppExtraStages; stage && *stage; ++stage)
            m_extras.push_back(QZHeld(*stage));
        ++m_inits;
        return m_initResult;
    }
    QZRESULT Drive(const char* pszSource, const char* pszOutputSpec) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_drives.push_back(std::string(pszSource ? pszSource : "<null>") + " -> " +
                               (pszOutputSpec ? pszOutputSpec : "<null>"));
            m_bStopped = false;
        }
        return m_script ? m_script(*this) : QZR_OK;
    }
    QZRESULT Stop() override
    {
        std::lock_guard lock(m_mutex);
        ++m_stops;
        m_bStopped = true;
        m_changed.notify_all();
        return QZR_OK;
    }
    QZRESULT Close(int32_t nFlag) override
    {
        if (nFlag == 1) {
            ++m_fullCloses;
            QZReleaseAndNull(m_pClientContext);
        }
        QZReleaseAndNull(m_pSink);
        QZReleaseAndNull(m_pOptions);
        for (IQZSourceHandler* stage : m_extras)
            stage->Release();
        m_extras.clear();
        return QZR_OK;
    }

    // For scripts: the pass's sink, a context to make headers and packets with, and a wait
    // that holds the pass until the converter stops it.
    IQZSourceInput* Sink() const { return m_pSink; }
    IUnknown* Context() const { return m_pContext; }
    bool WaitForStop()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return m_bStopped; });
    }
    void SendStreamHeader(uint32_t ulDuration)
    {
        IQZValues* header = pipeline_test::StreamHeader(m_pContext, 0, "video/x-test");
        if (ulDuration)
            header->SetPropertyULONG32("Duration", ulDuration);
        m_pSink->OnStreamHeader(QZR_OK, header);
        header->Release();
    }
    void SendPacket(uint32_t ulTime)
    {
        IQZPacket* packet = pipeline_test::NewPacket(m_pContext, 0, ulTime);
        m_pSink->OnPacket(QZR_OK, packet);
        packet->Release();
    }
    std::vector<std::string> Drives()
    {
        std::lock_guard lock(m_mutex);
        return m_drives;
    }
    int Stops()
    {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }

    std::function<QZRESULT(ScriptedDriver&)> m_script;
    QZRESULT m_initResult = QZR_OK;
    bool m_bHasContext = true;
    uint32_t m_ulOwnsContext = 0;
    int m_inits = 0;
    int m_fullCloses = 0;
    IQZValues* m_pOptions = nullptr;
    std::vector<IQZSourceHandler*> m_extras;
    // The last client context given, not held.
    IUnknown* m_pClientContextSeen = nullptr;

private:
    IUnknown* m_pClientContext = nullptr;
    pipeline_test::TestContext* m_pContext = new pipeline_test::TestContext;
    IQZSourceInput* m_pSink = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_drives;
    int m_stops = 0;
    bool m_bStopped = false;
};

// A converter whose driver is the test's scripted one.
class ScriptedConverter final : public CDataTypeConverter {
public:
    explicit ScriptedConverter(ScriptedDriver* pDriver) : m_pDriver(pDriver) {}

    int m_created = 0;

protected:
    ConverterDriver* CreateFFDriver() override
    {
        ++m_created;
        return QZHeld(m_pDriver);
    }

private:
    ScriptedDriver* m_pDriver;
};

// A scheduler with an engine-loop thread of its own, which runs what is due at both system and
// interrupt time and sleeps until the next due time or a new entry. The context answers the
// scheduler, so a converter given it as client context takes it.
class SchedulerThread {
public:
    SchedulerThread()
    {
        m_pPlatform->AddRef();
        m_pScheduler->AddRef();
        m_pWake->AddRef();
        m_pWake->Init("engine", false);
        m_pScheduler->SetWaitEvent(m_pWake);
        m_pScheduler->StartScheduler();
        m_pContext->AddRef();
        m_pContext->SetScheduler(m_pScheduler);
        m_engine = std::thread([this] {
            while (!m_bStop.load()) {
                m_pScheduler->OnTimeSync(true);
                m_pScheduler->OnTimeSync(false);
                m_passes.fetch_add(1);
                m_pWake->Wait(std::min<uint32_t>(m_pScheduler->GetCBDueTimeInMs(), 50));
            }
        });
    }
    ~SchedulerThread()
    {
        m_bStop.store(true);
        m_pWake->SignalEvent();
        m_engine.join();
        m_pContext->SetScheduler(nullptr);
        m_pContext->Release();
        m_pScheduler->StopScheduler();
        m_pScheduler->Release();
        m_pWake->Release();
        m_pPlatform->Release();
    }
    SchedulerThread(const SchedulerThread&) = delete;
    SchedulerThread& operator=(const SchedulerThread&) = delete;

    IUnknown* Context() const { return m_pContext; }
    // Waits for two whole passes of the engine loop, so what was due has run.
    bool Settle()
    {
        const uint64_t seen = m_passes.load();
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (m_passes.load() < seen + 2) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            m_pWake->SignalEvent();
            std::this_thread::yield();
        }
        return true;
    }

private:
    FakePlatformContext* m_pPlatform = new FakePlatformContext;
    QZScheduler* m_pScheduler = new QZScheduler(m_pPlatform);
    CVortaneEvent* m_pWake = new CVortaneEvent;
    pipeline_test::TestContext* m_pContext = new pipeline_test::TestContext;
    std::thread m_engine;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_passes{0};
};

}  // namespace converter_test
