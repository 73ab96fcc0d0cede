#pragma once

#include <string>

#include "platform/foundation/value.h"

// A dictionary's text for the log, with the values of keys that name keys, tokens, passwords or secrets
// replaced by "<masked>" at every depth.
std::string maskedConfigurationText(const Value& dictionary);
