// Test stand-ins for the proxy and preferred-transport managers, the bandwidth calibrator and
// the network layer's TCP object; each records its calls in a log the test reads. Header-only.
#pragma once

#include <sys/select.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/select_hooks.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/held_sinks.h"

namespace engine_test {

class FakeProxyManager final : public QZProxyManager {
public:
    explicit FakeProxyManager(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    ~FakeProxyManager() override { QZReleaseAndNull(m_pContext); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Initialize(IUnknown* pContext) override
    {
        m_pLog->push_back("proxy.Initialize");
        if (!pContext)
            return QZR_FAIL;
        QZReleaseAndNull(m_pContext);
        m_pContext = pContext;
        m_pContext->AddRef();
        return QZR_OK;
    }
    void Close() override
    {
        m_pLog->push_back("proxy.Close");
        QZReleaseAndNull(m_pContext);
    }

private:
    std::vector<std::string>* m_pLog;
    IUnknown* m_pContext = nullptr;
};

class FakePreferredTransportManager final : public QZPreferredTransportManager {
public:
    explicit FakePreferredTransportManager(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZPreferredTransportManager),
            QZ_QI_ENTRY(IQZPreferredTransportManager),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Initialize() override { return m_pLog->push_back("transport.Initialize"), QZR_OK; }
    QZRESULT GetPrefTransport(const char*, int32_t, IQZPreferredTransport*& pEntry) override
    {
        pEntry = nullptr;
        return QZR_FAIL;
    }
    QZRESULT RemovePrefTransport(IQZPreferredTransport*) override { return QZR_OK; }
    QZRESULT GetTransportPreference(int32_t, uint32_t& ulMask) override { return ulMask = 31, QZR_OK; }
    QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) override
    {
        m_pLog->push_back("transport.SetAutoBWDetectionValue(" + std::to_string(ulBandwidth) + ")");
        value = ulBandwidth;
        hasValue = true;
        return QZR_OK;
    }
    QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) override
    {
        if (!hasValue)
            return QZR_FAIL;
        ulBandwidth = value;
        return QZR_OK;
    }
    void Close() override { m_pLog->push_back("transport.Close"); }

    uint32_t value = 0;
    bool hasValue = false;

private:
    std::vector<std::string>* m_pLog;
};

// Holds every sink added (each once); StartAutoBWCalibration answers what the test sets, and
// Finish tells the sinks the measurement's result.
class FakeCalibrator final : public CQZABDCalibrator {
public:
    explicit FakeCalibrator(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZAutoBWCalibration),
            QZ_QI_ENTRY(IQZAutoBWCalibration),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AddAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink) override
    {
        m_pLog->push_back("calibrator.AddSink");
        return sinks.Add(pSink) ? QZR_OK : QZR_FAIL;
    }
    QZRESULT RemoveAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink) override
    {
        m_pLog->push_back("calibrator.RemoveSink");
        return sinks.Remove(pSink) ? QZR_OK : QZR_FAIL;
    }
    QZRESULT StartAutoBWCalibration() override { return m_pLog->push_back("calibrator.Start"), startResult; }
    void Close() override { m_pLog->push_back("calibrator.Close"); }

    // Tells the sinks (a copy of the list) the result, in kilobits per second.
    void Finish(QZRESULT status, uint32_t ulKilobits)
    {
        for (IQZAutoBWCalibrationAdviseSink* sink : sinks.Snapshot())
            sink->AutoBWCalibrationDone(status, ulKilobits);
    }

    HeldSinks<IQZAutoBWCalibrationAdviseSink> sinks;
    QZRESULT startResult = QZR_OK;

private:
    std::vector<std::string>* m_pLog;
};

// Adds one descriptor of its own to the read set and records what it processes.
class FakeNetwork final : public QZSelectHooks {
public:
    explicit FakeNetwork(std::vector<std::string>* pLog, int32_t lWaitingFd = -1) : m_pLog(pLog), waitingFd(lWaitingFd) {}
    ~FakeNetwork() override { m_pLog->push_back("network.destroyed"); }
    void add_select(int32_t* nfds, fd_set* readfds, fd_set*, fd_set*) override
    {
        m_pLog->push_back("network.add_select");
        if (waitingFd >= 0 && waitingFd < FD_SETSIZE) {
            FD_SET(waitingFd, readfds);
            if (waitingFd >= *nfds)
                *nfds = waitingFd + 1;
        }
    }
    void process_select(int32_t, fd_set* readfds, fd_set*, fd_set*) override
    {
        m_pLog->push_back("network.process_select");
        if (waitingFd >= 0 && waitingFd < FD_SETSIZE && FD_ISSET(waitingFd, readfds))
            ++readyCount;
    }

    int32_t readyCount = 0;

private:
    std::vector<std::string>* m_pLog;
    int32_t waitingFd;
};

} // namespace engine_test
