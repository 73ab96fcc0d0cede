// The ASF header objects the metadata reader parses (content description, file and stream properties,
// bit rates, extended stream properties) and its UTF-16 to UTF-8 conversion, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/wrapper/wm_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VortaneMetaData record;
    WMParser::FromBytes(data, size).GetMetaData(record);
    std::string text;
    UnicodeToUTF8(data, size, text);
    return 0;
}
