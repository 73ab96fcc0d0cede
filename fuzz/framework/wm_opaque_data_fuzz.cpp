// The Windows Media stream header readers over arbitrary bytes: the first two bytes give the
// length of the rule flag table ("ASFFlags"), the next two the length of an audio init buffer,
// and the rest is the opaque data. The opaque data's rule map is then walked for every rule the
// flag table names, and the init buffer goes to both audio shims' checks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/codecs/wm/audio_decoder_interfaces.h"
#include "framework/codecs/wm/wma10_decoder_shim.h"
#include "framework/codecs/wm/wma9_voice_decoder_shim.h"
#include "framework/renderers/wm/wm_opaque_data.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

IQZBuffer* Buffer(IUnknown* context, const uint8_t* data, size_t size)
{
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, context);
    if (buffer && size)
        buffer->Set(data, uint32_t(size));
    return buffer;
}

template <typename Shim>
void CheckInitBuffer(const uint8_t* data, size_t size)
{
    IUnknown* object = nullptr;
    if (Shim::QZCreateInstance(&object) != QZR_OK || !object)
        return;
    auto* shim = static_cast<Shim*>(static_cast<IQZAudioDecoderRenderer*>(object));
    shim->ParseAudioInitBuffer(size ? data : nullptr, uint32_t(size));
    object->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t flagsSize = std::min<size_t>(size - 4, size_t(data[0]) << 8 | data[1]);
    const size_t initSize = std::min<size_t>(size - 4 - flagsSize, size_t(data[2]) << 8 | data[3]);
    const uint8_t* flags = data + 4;
    const uint8_t* init = flags + flagsSize;
    const uint8_t* opaque = init + initSize;
    const size_t opaqueSize = size - 4 - flagsSize - initSize;

    auto* context = new CQZMiniCCF;
    context->AddRef();

    IQZBuffer* buffer = Buffer(context, opaque, opaqueSize);
    QZWMOpaqueDataInfo info;
    const bool parsed = buffer && ParseWMOpaqueData(context, buffer, &info) == QZR_OK;
    if (buffer)
        buffer->Release();

    IQZValues* values = nullptr;
    CreateValuesCCF(values, context);
    std::vector<uint16_t> ruleFlags;
    if (values) {
        if (flagsSize) {
            buffer = Buffer(context, flags, flagsSize);
            values->SetPropertyBuffer("ASFFlags", buffer);
            buffer->Release();
        }
        BuildRuleToFlagMap(values, ruleFlags);
        values->Release();
    }
    if (parsed) {
        uint32_t sum = 0;
        for (uint32_t rule = 0; rule < ruleFlags.size() + 2; ++rule)
            sum += SubStreamForRule(info.ruleMap, rule, info.subStreamCount, 0);
        for (uint32_t i = 0; i < info.subStreamCount; ++i) {
            if (info.buffers && info.buffers[i])
                sum += info.buffers[i]->GetSize();
        }
        (void)sum;
        ClearWMOpaqueDataInfo(&info);
    }

    CheckInitBuffer<CWMA10DecoderShim>(init, initSize);
    CheckInitBuffer<CWMA9VoiceDecoderShim>(init, initSize);

    context->Release();
    return 0;
}
