// Parses arbitrary text as a URL object and reads everything it publishes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_url.h"

// Builds a URL object from the input read as a C string, so text after the first NUL is not seen.
// The object is read and copied, then the static helpers and the time parser get the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made on the first run and shared by the later ones; its one reference is never released.
    static CQZMiniCCF* context = [] {
        auto* c = new CQZMiniCCF;
        c->AddRef();
        return c;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CQZURL url(text.c_str(), context);
    int32_t built = 0;
    std::unique_ptr<char[]> alt(url.GetAltURL(built));
    if (IQZValues* properties = url.GetProperties())
        properties->Release();
    CQZURL copy(url);
    CQZString prefix;
    CQZString root;
    char* fragment = nullptr;
    CQZURL::GeneratePrefixRootFragment(text.c_str(), prefix, root, &fragment, context);
    delete[] fragment;
    QZURLUtil::RemovePassword(text.c_str());
    TimeParse(text.c_str());
    return 0;
}
