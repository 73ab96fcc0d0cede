// Adds the sources' makers to the engine's factories when the program starts: the file and
// network sources, the proxy and preferred-transport managers and the SDP stream description.
// Built into a library of its own that every program linking the sources links whole, so that
// the linker keeps this unit although nothing calls into it.
#include "framework/engine/engine_factories.h"
#include "framework/engine/source_kinds.h"
#include "framework/interfaces/network_services.h"

namespace {

void FillSourceMakers(QZEngineFactories& factories)
{
    factories.newFileSource = [] { return MakeFileSource(); };
    factories.newNetSource = [] { return MakeNetSource(); };
    factories.newProxyManager = [] { return MakeProxyManager(); };
    factories.newPreferredTransportManager = [](IUnknown* pContext) { return MakePreferredTransportManager(pContext); };
    factories.installStreamDescriptionCreator = [] { SDPInstallStreamDescriptionCreator(); };
}

const bool sourceMakersAdded = (QZAddDefaultEngineFactories(&FillSourceMakers), true);

} // namespace
