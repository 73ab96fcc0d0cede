#pragma once

// Archives of plain values: strings, numbers, booleans, dates, data, URLs, arrays and dictionaries, as
// a binary property list. URLs and dates come back typed; no class names are stored.

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

class NSKeyedArchiver {
public:
    // Empty data when the value holds anything else (objects, none inside a container).
    static NSData archivedDataWithRootObject(const Value& root, NSErrorPtr* error = nullptr);
};

class NSKeyedUnarchiver {
public:
    // None when the bytes are not an archive.
    static Value unarchiveObjectWithData(const NSData& data, NSErrorPtr* error = nullptr);
};
