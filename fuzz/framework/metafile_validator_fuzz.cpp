// Validates arbitrary bytes as a downloaded metafile: the first byte picks the request
// (none, remote typed by header, remote typed by extension, local), the rest is the buffer.
#include <cstddef>
#include <cstdint>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_validator.h"

// Hands a request and buffer pair, either of which may be null, to QZValidator::ValidateMetaFile
// and drops the references afterwards. The context is made once and kept across inputs, while the
// validator, request and buffer last for one input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CQZMiniCCF* context = [] {
        auto* c = new CQZMiniCCF;
        c->AddRef();
        return c;
    }();
    if (size == 0)
        return 0;
    static const char* const urls[] = {nullptr, "http://h/list", "http://h/list.ewm?x", "file:///l.kzm"};
    const char* url = urls[data[0] % 4];
    CQZRequest* request = nullptr;
    if (url) {
        request = new CQZRequest;
        request->AddRef();
        request->SetURL(url);
        if (data[0] & 4) {
            IQZValues* headers = nullptr;
            CreateValuesCCF(headers, context);
            SetCStringPropertyCCF(headers, "Content-Type", "audio/x-qj-auvela", context);
            request->SetResponseHeaders(headers);
            headers->Release();
        }
    }
    IQZBuffer* buffer = nullptr;
    // A one-byte input leaves the buffer null, so validation also runs without data.
    if (size > 1)
        Bufferize(buffer, context, data + 1, static_cast<uint32_t>(size - 1));
    auto* validator = new QZValidator(context);
    validator->AddRef();
    validator->ValidateMetaFile(request, buffer);
    validator->Release();
    if (buffer)
        buffer->Release();
    if (request)
        request->Release();
    return 0;
}
