#pragma once

#include <string>
#include <vector>

#include "app/Categories/NSString+KZ.h"
#include "platform/foundation/value.h"

// The main bundle's text of the key, filled by KZStringWithFormat.
std::string KZLocalizedFormat(const std::string& key, const std::vector<Value>& arguments);
