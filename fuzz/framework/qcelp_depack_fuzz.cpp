// QCELP payloads over arbitrary bytes, split into up to sixteen payloads by their length bytes;
// a length byte of 0xFF reports a lost packet instead. Delivered frames must be whole frames of
// a valid rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/renderers/audio/payload/qcelp_depack.h"
#include "framework/runtime/common_class_factory.h"

namespace {

void OnFrame(void*, uint32_t, const uint8_t* pFrame, uint32_t ulSize, bool)
{
    if (!pFrame || ulSize == 0 || QcelpDepack::FrameSize(pFrame[0]) != ulSize)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QZCommonClassFactory* factory = [] {
        auto* made = new QZCommonClassFactory(nullptr);
        made->AddRef();
        return made;
    }();
    QcelpDepack depack;
    int user = 0;
    if (QZ_FAILED(depack.Init(OnFrame, &user, factory)))
        return 0;
    depack.SetFrameDuration(160);
    size_t pos = 0;
    for (int i = 0; i < 16 && pos < size; ++i) {
        const uint8_t control = data[pos++];
        if (control == 0xFF) {
            depack.OnLoss(1);
            continue;
        }
        const size_t length = std::min<size_t>(control, size - pos);
        depack.OnPacket(uint32_t(i) * 480, data + pos, uint32_t(length));
        pos += length;
    }
    depack.Flush();
    return 0;
}
