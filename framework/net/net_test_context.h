// Test stand-in for the context the network services run on: the framework's class factory,
// in-memory preferences and a scheduler on the wall clock that the test's thread pumps, with
// the socket layer's polling pass when network threading is off.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "framework/net/network_services.h"
#include "framework/net/threaded_conn.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_scheduler.h"

namespace net_test {

class NetTestContext final : public IUnknown {
public:
    NetTestContext()
    {
        m_pFactory = new QZCommonClassFactory(this);
        m_pFactory->AddRef();
        m_pPreferences = new FakePreferences;
        m_pPreferences->AddRef();
        m_pScheduler = new QZScheduler(this);
        m_pScheduler->AddRef();
    }
    virtual ~NetTestContext() { Close(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZPreferences, m_pPreferences},
            {&IID_IQZScheduler, static_cast<IQZScheduler*>(m_pScheduler)},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    void Close()
    {
        if (m_pFactory)
            m_pFactory->Close();
        QZReleaseAndNull(m_pScheduler);
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pPreferences);
    }

    // Runs what is due (and the polling pass) until the condition holds or ten seconds pass.
    bool PumpUntil(const std::function<bool()>& done, bool bPollToo)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_pScheduler->OnTimeSync(false);
            if (bPollToo)
                unix_net::process_idle();
            std::this_thread::yield();
        }
        return true;
    }

    FakePreferences* Preferences() const { return m_pPreferences; }

private:
    QZCommonClassFactory* m_pFactory = nullptr;
    FakePreferences* m_pPreferences = nullptr;
    QZScheduler* m_pScheduler = nullptr;
};

}  // namespace net_test
