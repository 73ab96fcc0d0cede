#pragma once

#include <string>

#include "platform/foundation/value.h"

// Writes a property list in the XML form, byte for byte as libplist writes it (the header, one
// element a line indented by tabs, Base64 data in lines that narrow with the depth), straight from
// the value into one text: no tree of nodes in between. False (with the text unspecified) for a
// value it leaves to libplist: anything a property list cannot hold, a NUL byte in a string or a
// key, a date outside libplist's range.
bool appendXMLPropertyList(const Value& plist, std::string& out);
