#pragma once

#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// Property lists: XML and binary forms, read through libplist, written through libplist or, for the
// XML form, by a writer of the same bytes that skips libplist's tree.
// A property list holds booleans, integers, doubles, strings, data, dates, arrays and dictionaries.
class NSPropertyListSerialization {
public:
    enum class Format { XML, Binary };

    // Reads either form; none (and the error) when the bytes are not a property list.
    static Value propertyListWithData(const NSData& data, NSErrorPtr* error = nullptr);
    // Empty data (and the error) when the value holds anything a property list cannot
    // (none, the explicit null, URLs, objects).
    static NSData dataWithPropertyList(const Value& plist, Format format, NSErrorPtr* error = nullptr);
    static bool propertyList(const Value& plist, bool isValidForFormat);
};

// Whole-file helpers; reading a missing or malformed file gives none.
Value readPropertyListFile(const std::string& path, NSErrorPtr* error = nullptr);
// Writes atomically (a temporary file renamed over the target).
bool writePropertyListFile(const Value& plist, const std::string& path,
                           NSPropertyListSerialization::Format format = NSPropertyListSerialization::Format::XML,
                           NSErrorPtr* error = nullptr);
