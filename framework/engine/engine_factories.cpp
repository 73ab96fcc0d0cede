#include "framework/engine/engine_factories.h"

#include <new>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/net/abd_calibrator.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

class InertOverlayManager final : public QZOverlayManager {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    // The sites subsystem fills these in.
    QZRESULT Initialize() override { return QZR_OK; }
    void Close() override {}
};

// The socket layer's descriptors in the engine's select.
class SocketLayerSelectHooks final : public QZSelectHooks {
public:
    void add_select(int32_t* nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) override
    {
        unix_net::add_select(nfds, readfds, writefds, exceptfds);
    }
    void process_select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) override
    {
        unix_net::process_select(nfds, readfds, writefds, exceptfds);
    }
};

std::vector<void (*)(QZEngineFactories&)>& AddedFactories()
{
    static std::vector<void (*)(QZEngineFactories&)> added;
    return added;
}

} // namespace

QZEngineFactories QZDefaultEngineFactories()
{
    QZEngineFactories factories;
    factories.newAudioSession = []() -> CQZAudioSession* { return new (std::nothrow) CQZAudioSession; };
    factories.newCalibrator = [](IUnknown* pContext) -> CQZABDCalibrator* {
        return new (std::nothrow) QZABDCalibrator(pContext);
    };
    factories.newOverlayManager = [](IUnknown*) -> QZOverlayManager* { return new (std::nothrow) InertOverlayManager; };
    factories.newNetwork = [](IUnknown*) -> QZSelectHooks* { return new (std::nothrow) SocketLayerSelectHooks; };
    factories.clearConnectionCache = [] { conn::clear_cache(); };
    for (void (*fill)(QZEngineFactories&) : AddedFactories())
        fill(factories);
    return factories;
}

QZEngineFactories& QZGetEngineFactories()
{
    static QZEngineFactories factories = QZDefaultEngineFactories();
    return factories;
}

void QZAddDefaultEngineFactories(void (*fill)(QZEngineFactories& factories))
{
    AddedFactories().push_back(fill);
    fill(QZGetEngineFactories());
}
