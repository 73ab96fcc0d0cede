#pragma once

#include <string>
#include <vector>

#include "platform/foundation/value.h"

// Localised texts used as formats, filled the way the string tables write them: "%@" takes the next
// argument's text, "%d", "%i", "%u" (with "l", "ll" or "z" before them) the next argument as an integer,
// "%%" a percent sign; "%2$@" takes the second argument. A conversion without an argument left is
// dropped, so a short argument list never reads past its end.
std::string KZStringWithFormat(const std::string& format, const std::vector<Value>& arguments);
// The main bundle's text of the key, filled as above.
std::string KZLocalizedFormat(const std::string& key, const std::vector<Value>& arguments);
