// An encoding library behind the encoder stage's interfaces, for tests. It records every
// object it builds and every property set ("<kind>.<name>=<value>"), keeps the samples the
// pins receive, and runs a thread of its own that reports the start, sends the "encoded"
// presentation (the submitted samples, tagged) to the packet-source sink and reports the end.
// Any step can be made to fail, and the end can be held back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/pipeline/encoding_sdk.h"

namespace encoding_sdk_fake {

struct SubmittedSample {
    uint32_t stream;  // in the order the pins were enabled
    std::vector<uint8_t> bytes;
    int64_t start;
    int64_t end;
    uint32_t flags;
};

class FakeEncodingLibrary;

// A context that offers the library's factory and sample provider, and forwards every other
// request to the context it wraps.
class LibraryContext final : public IUnknown {
public:
    LibraryContext(IUnknown* pInner, FakeEncodingLibrary* pLibrary);
    virtual ~LibraryContext();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

private:
    std::atomic<int32_t> m_lRefCount{0};
    IUnknown* m_pInner;
    FakeEncodingLibrary* m_pLibrary;
};

class FakeEncodingLibrary final : public IQZTObjectFactory, public IQZTSampleProvider {
public:
    // Headers and packets are made through the context's class factory.
    explicit FakeEncodingLibrary(IUnknown* pContext);
    virtual ~FakeEncodingLibrary();

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    QZRESULT CreateObject(const GUID& iid, void** ppObject) override;
    QZRESULT BuildObject(const GUID& iid, IQZTPropertyBag* pBag, void** ppObject, uint32_t, uint32_t) override;
    QZRESULT GetSample(uint32_t ulSize, IQZTMediaSample*& pSample) override;

    // Steps named as "CreateObject:<kind>", "BuildObject:<kind>", "BeginEncode", or "<kind>.<property>".
    void FailStep(const std::string& step) { m_failing.insert(step); }
    // The end ("finished") waits until ReleaseEnd.
    void HoldEnd();
    void ReleaseEnd();
    // Blocks until the library's thread has sent its last event.
    void WaitUntilDone();
    // The same, when the encoding was begun.
    void WaitUntilDoneIfStarted();

    // What a file input reports through its configuration agent: flags, numbers and texts by
    // name, and the "duration" object's milliseconds. Without a report the input has no agent.
    struct InputReport {
        std::map<std::string, std::string> values;
        double dDurationMs = 0;
    };
    void SetInputReport(InputReport report);
    bool InputReported(InputReport& report);

    std::vector<std::string> Records();
    bool Recorded(const std::string& line);
    std::vector<SubmittedSample> Samples();

    // Used by the library's objects.
    QZRESULT Step(const std::string& step);
    void Record(const std::string& line);
    void Submit(SubmittedSample sample);
    void SetSink(IQZSourceHandler* pSink);
    void AddEventSink(IQZTEventSink* pSink);
    // A pin of the kind (0 audio, 1 video) was enabled: its stream number.
    uint32_t AddStream(uint32_t ulKind);
    QZRESULT Begin();
    void Cancel();

private:
    void Run();
    void Event(EQZTEvent event);

    std::atomic<int32_t> m_lRefCount{0};
    IUnknown* m_pContext;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_failing;
    std::vector<std::string> m_records;
    std::vector<SubmittedSample> m_samples;
    std::deque<SubmittedSample> m_pending;
    IQZSourceHandler* m_pSink = nullptr;
    IQZTEventSink* m_pEventSink = nullptr;
    uint32_t m_ulPins = 0;
    std::vector<uint32_t> m_streamKinds;
    bool m_bHoldEnd = false;
    bool m_bHasReport = false;
    InputReport m_report;
    bool m_bCancelled = false;
    bool m_bDone = false;
    bool m_bBegun = false;
    std::thread m_thread;
};

}  // namespace encoding_sdk_fake
