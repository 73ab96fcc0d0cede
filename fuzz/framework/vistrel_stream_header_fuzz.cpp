// The Vistrel stream header reader over arbitrary opaque data, flag tables and rule books: the
// first two bytes give the flag table's length, the next two the rule book's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/video/vistrel/twx_header.h"

namespace {

// Splits the input into flag table, rule book and opaque data, sets them as properties of a values
// object and lets CTWXHeader read it. If OnHeader succeeds, the unpacked header is fetched and
// many rule numbers are looked up. Buffer returns a reference that its caller must release.
IQZBuffer* Buffer(IUnknown* context, const uint8_t* data, size_t size)
{
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, context);
    buffer->Set(data, uint32_t(size));
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    // Each length is cut to what the parts before it leave: 10 bytes asking for 4 of flags and 9
    // of book give 4, then 2, and no opaque data.
    const size_t flagsSize = std::min<size_t>(size - 4, size_t(data[0]) << 8 | data[1]);
    const size_t bookSize = std::min<size_t>(size - 4 - flagsSize, size_t(data[2]) << 8 | data[3]);
    const uint8_t* flags = data + 4;
    const uint8_t* book = flags + flagsSize;
    const uint8_t* opaque = book + bookSize;
    const size_t opaqueSize = size - 4 - flagsSize - bookSize;

    auto* context = new CQZMiniCCF;
    context->AddRef();
    IQZValues* values = nullptr;
    CreateValuesCCF(values, context);
    IQZBuffer* buffer = Buffer(context, opaque, opaqueSize);
    values->SetPropertyBuffer("OpaqueData", buffer);
    buffer->Release();
    if (flagsSize) {
        buffer = Buffer(context, flags, flagsSize);
        values->SetPropertyBuffer("KDFF 1.0 Flags", buffer);
        buffer->Release();
    }
    if (bookSize) {
        // The copy adds the NUL that the raw bytes lack; a zero byte inside the book ends it
        // early.
        const std::string text(reinterpret_cast<const char*>(book), bookSize);
        buffer = nullptr;
        CreateStringBufferCCF(buffer, text.c_str(), context);
        if (buffer) {
            values->SetPropertyCString("ASMRuleBook", buffer);
            buffer->Release();
        }
    }
    {
        // The inner block destroys header before values and context are released.
        CTWXHeader header(context);
        if (QZ_SUCCEEDED(header.OnHeader(values))) {
            const uint32_t chosen = header.GetUnpackedHeaderSize();
            std::vector<uint8_t> unpacked((chosen + 3) & ~3u);
            if (chosen) {
                header.GetUnpackedHeader(unpacked.data());
            }
            // Looks up 71 numbers from 0 to 69790, so the last few lie above the 16-bit range.
            for (uint32_t rule = 0; rule < 70000; rule += 997) {
                header.GetFlags(rule);
                header.CheckASMRule(rule);
            }
        }
    }
    values->Release();
    context->Release();
    return 0;
}
