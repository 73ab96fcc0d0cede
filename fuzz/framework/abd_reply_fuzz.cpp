// The bandwidth probe's outside input: the server-list text, and the reply header and probe
// packets in buffers of any split, through a probe over stand-in network services. Every
// input ends in at most one report and nothing is read past what arrived.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/net/abd_calibrator.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_scheduler.h"
#include "tests/support/probe_network_fakes.h"

namespace {

class FuzzProbeContext final : public IUnknown {
public:
    // Made in order, each after what it asks the context for.
    FuzzProbeContext()
    {
        factory = new QZCommonClassFactory(this);
        factory->AddRef();
        preferences = new FakePreferences;
        preferences->AddRef();
        scheduler = new QZScheduler(this);
        scheduler->AddRef();
        net = new probe_test::FakeProbeNetServices(this);
        net->AddRef();
    }
    virtual ~FuzzProbeContext() { Close(); }
    // The parts hold the context: letting them go first breaks the cycle.
    void Close()
    {
        if (factory)
            factory->Close();
        QZReleaseAndNull(net);
        QZReleaseAndNull(scheduler);
        QZReleaseAndNull(preferences);
        QZReleaseAndNull(factory);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry table[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, factory},
            {&IID_IQZPreferences, preferences},
            {&IID_IQZScheduler, static_cast<IQZScheduler*>(scheduler)},
            {&IID_IQZNetServices, net},
        };
        return QIFind(table, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZCommonClassFactory* factory = nullptr;
    FakePreferences* preferences = nullptr;
    QZScheduler* scheduler = nullptr;
    probe_test::FakeProbeNetServices* net = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t line = text.find('\n');
    ParseABDServerText(text.substr(0, line));
    if (line == std::string::npos)
        return 0;
    auto* context = new FuzzProbeContext;
    context->AddRef();
    context->preferences->SetText("AutoBWDetectionServers", "127.0.0.1");
    auto* calibrator = new QZABDCalibrator(context);
    calibrator->AddRef();
    if (calibrator->StartAutoBWCalibration() == QZR_OK) {
        context->net->Resolve(80);
        if (probe_test::FakeProbeSocket* socket = context->net->socket) {
            socket->Event(QZ_SOCK_EVENT_CONNECT, QZR_OK);
            // Each byte below 0x20 after the first line cuts the bytes into another buffer.
            std::string piece;
            uint32_t ulStamp = 0;
            for (size_t i = line + 1; i < text.size(); ++i) {
                piece += text[i];
                if (static_cast<uint8_t>(text[i]) < 0x20 || i + 1 == text.size()) {
                    socket->Deliver(piece, ulStamp += static_cast<uint8_t>(text[i]) * 1000u);
                    piece.clear();
                }
            }
        }
    }
    calibrator->Release();
    context->Close();
    context->Release();
    return 0;
}
