// Helpers of the tests on the real media platform and its engine thread: a call run on the
// engine thread through the platform's scheduler, a scripted file format as the plug-in the
// file source initialises every format as. Header-only.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <utility>

#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/plugin_info_stand_in.h"

namespace clientkit_test {

// Runs a function on the engine thread (as the platform's scheduler calls it back).
class EngineThreadCall final : public IQZCallback {
public:
    explicit EngineThreadCall(std::function<void()> work) : m_work(std::move(work)) {}
    virtual ~EngineThreadCall() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        m_work();
        done.set_value();
        return QZR_OK;
    }
    std::promise<void> done;

private:
    std::function<void()> m_work;
};

// Enters the work into the scheduler and waits for it; false when it did not run within 20 s.
inline bool RunOnEngineThread(IQZScheduler* pScheduler, std::function<void()> work)
{
    auto* call = new EngineThreadCall(std::move(work));
    call->AddRef();
    std::future<void> done = call->done.get_future();
    pScheduler->RelativeEnter(call, 0);
    const bool ran = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    call->Release();
    return ran;
}

// The scripted format as the plug-in the file source initialises every format as.
class PluggedScriptedFormat final : public IQZPlugin, public IQZFileFormatObject {
public:
    PluggedScriptedFormat(IUnknown* pContext, const engine_test::FormatScript& script)
        : m_pInner(new engine_test::FakeFileFormat(pContext, script))
    {
        m_pInner->AddRef();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileFormatObject), QZ_QI_ENTRY(IQZFileFormatObject),
                                      QZ_QI_ENTRY(IQZPlugin)};
        return QIFind(entries, iid, out) == QZR_OK ? QZR_OK : m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
    QZRESULT GetFileFormatInfo(const char**& ppTypes, const char**& ppExtensions, const char**& ppNames) override
    {
        return m_pInner->GetFileFormatInfo(ppTypes, ppExtensions, ppNames);
    }
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFile) override
    {
        return m_pInner->InitFileFormat(pRequest, pResponse, pFile);
    }
    QZRESULT GetFileHeader() override { return m_pInner->GetFileHeader(); }
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override { return m_pInner->GetStreamHeader(unStreamNumber); }
    QZRESULT GetPacket(uint16_t unStreamNumber) override { return m_pInner->GetPacket(unStreamNumber); }
    QZRESULT Seek(uint32_t ulTime) override { return m_pInner->Seek(ulTime); }
    QZRESULT Close() override { return m_pInner->Close(); }

private:
    virtual ~PluggedScriptedFormat() { m_pInner->Release(); }
    engine_test::FakeFileFormat* m_pInner;
};

}  // namespace clientkit_test
