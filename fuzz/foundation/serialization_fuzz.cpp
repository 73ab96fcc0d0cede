#include <cstddef>
#include <cstdint>

#include "platform/foundation/json.h"
#include "platform/foundation/property_list.h"

// Reads the bytes as a property list and as JSON, and writes back whatever was read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NSData bytes(data, data + size);
    Value plist = NSPropertyListSerialization::propertyListWithData(bytes);
    if (plist) NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListSerialization::Format::Binary);
    Value json = NSJSONSerialization::JSONObjectWithData(bytes);
    if (json) NSJSONSerialization::stringWithJSONObject(json);
    return 0;
}
