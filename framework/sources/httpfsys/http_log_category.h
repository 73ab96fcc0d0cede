#pragma once

#include <cstdint>

#include "framework/runtime/qz_log_interfaces.h"

// The log category of the HTTP file system's lines.
inline constexpr uint32_t kHTTPLogCategory = QZLogFuncArea("HTTP");
