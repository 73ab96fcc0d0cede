// The Kaldor header records the metadata reader parses (content, properties, media properties), over
// arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "framework/wrapper/tessolan_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VortaneMetaData record;
    TessolanParser::FromBytes(data, size).GetMetaData(record);
    return 0;
}
