// The preferred-transport file over arbitrary bytes: read into a manager, written back out,
// and the written text read again into a second manager.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/sources/preferred_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* manager = new CQZPreferredTransportManager(nullptr);
    manager->AddRef();
    manager->ReadTransportFile(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = manager->TransportFileText();
    auto* again = new CQZPreferredTransportManager(nullptr);
    again->AddRef();
    again->ReadTransportFile(written);
    manager->Close();
    manager->Release();
    again->Close();
    again->Release();
    return 0;
}
