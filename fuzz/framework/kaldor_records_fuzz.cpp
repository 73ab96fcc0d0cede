// Every Kaldor record reader over arbitrary bytes: the first byte picks the reader, the rest
// is the record, copied into a block of exactly its length so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/formats/kaldor/kaldor_records.h"

namespace {

template <class R>
void KaldorFuzzUnpack(const uint8_t* p, uint32_t n)
{
    R record;
    const uint8_t* end = record.unpack(p, n);
    if (end && (end < p || end > p + n))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t n = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> body(new uint8_t[n ? n : 1]);
    std::memcpy(body.get(), data + 1, n);
    const uint8_t* p = body.get();
    switch (data[0] % 16) {
    case 0: KaldorFuzzUnpack<KDFFPLINProperties>(p, n); break;
    case 1: KaldorFuzzUnpack<KDFFPLINContent>(p, n); break;
    case 2: KaldorFuzzUnpack<KDFFPLINMediaProperties>(p, n); break;
    case 3: KaldorFuzzUnpack<NameValueProperty>(p, n); break;
    case 4: KaldorFuzzUnpack<LogicalStream>(p, n); break;
    case 5: KaldorFuzzUnpack<MultiStreamHeader>(p, n); break;
    case 6: KaldorFuzzUnpack<VideoTypeSpecificData>(p, n); break;
    case 7: KaldorFuzzUnpack<AudioTypeSpecificData>(p, n); break;
    case 8: KaldorFuzzUnpack<DataHeader>(p, n); break;
    case 9: KaldorFuzzUnpack<IndexHeader>(p, n); break;
    case 10: KaldorFuzzUnpack<IndexRecord>(p, n); break;
    case 11: KaldorFuzzUnpack<PacketHeader>(p, n); break;
    case 12: KaldorFuzzUnpack<PacketHeader1>(p, n); break;
    case 13: KaldorFuzzUnpack<KDImageMapPacketData>(p, n); break;
    case 14: KaldorFuzzUnpack<KDImageMapRegionData>(p, n); break;
    default: {
        KDFFPLINLogicalStream logical;
        logical.unpack(nullptr, p, n);
        break;
    }
    }
    return 0;
}
