// The plug-in group of file systems (the group id the file-system plug-ins declare).
#pragma once

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileSystemObject = {0x00000206, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
