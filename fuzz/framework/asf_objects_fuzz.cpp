// The ASF object model over arbitrary bytes: the first byte picks the reader. Objects are read
// from their header and factory, or made by a type byte so that every class is reached; the
// type-specific data decoders read the rest. Every body is copied into a block of exactly its
// length, so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/codecs/wm/asf_type_specific_data.h"
#include "framework/formats/asf/asf_object.h"
#include "framework/formats/asf/asf_unpack.h"

namespace {

void AsfFuzzUnpack(uint32_t ulType, uint64_t ullSize, const uint8_t* p, uint32_t n)
{
    CQZASFObject* pObject = nullptr;
    if (CQZASFObject::CreateASFObject(ulType, ullSize, 0, &pObject) != QZR_OK)
        return;
    pObject->Unpack(p, n);
    pObject->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t n = uint32_t(size - 2);
    std::unique_ptr<uint8_t[]> body(new uint8_t[n ? n : 1]);
    std::memcpy(body.get(), data + 2, n);
    const uint8_t* p = body.get();
    switch (data[0] % 6) {
    case 0: {
        uint32_t ulType = 0;
        uint64_t ullSize = 0;
        if (UnpackASFObjectHeader(p, n, &ulType, &ullSize) == QZR_OK)
            AsfFuzzUnpack(ulType, ullSize, p + QZ_ASF_OBJECT_HEADER_SIZE, n - QZ_ASF_OBJECT_HEADER_SIZE);
        break;
    }
    case 1:
    case 2:
        AsfFuzzUnpack(data[1] % QZ_ASF_Object_Type_Last, n + 24ull, p, n);
        break;
    case 3: {
        QZWMATypeSpecificData audio = {};
        ParseAudioTypeSpecificData(p, n, &audio);
        break;
    }
    case 4: {
        QZ_ASFVideoTypeSpecificData video = {};
        ParseVideoTypeSpecificData(p, n, &video);
        break;
    }
    default: {
        const uint8_t* cursor = p;
        uint32_t remaining = n;
        QZASFString text;
        UnpackCStringFromUnicodeInc(&cursor, &remaining, data[1] * 3u, &text);
        if (cursor < p || cursor > p + n)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
