// The ASF reader over arbitrary bytes as a file: open, the header walk, every stream header,
// packets of every group until each has ended, one seek and the packets after it. The file
// object answers inside each call; when the first byte is odd it answers later instead.
#include <cstddef>
#include <cstdint>

#include "framework/formats/asf/asf_reader_test_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool bDeferred = size > 0 && (data[0] & 1);
    AsfReaderTestRun run(AsfByteVector(data, data + size), bDeferred);
    if (QZ_FAILED(run.Headers()))
        return 0;
    run.Play();
    run.m_pReader->Seek(size > 1 ? uint32_t(data[1]) * 40 : 0);
    run.m_pFile->Pump();
    run.Play();
    return 0;
}
