// The mark of a host that runs the framework inside a server: a context that answers this
// interface puts the HTTP file system into server mode (error reports for every failure, no
// client identity header, no "bitrate=" parameter, plain http redirects only). Its presence
// is all that is asked of it; the framework's own client offers none.
#pragma once

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZServerControl = {
    0x7B1E4C20, 0x93D5, 0x4A6E, {0xB2, 0x18, 0x5F, 0xC0, 0x3A, 0x9D, 0x61, 0x47}};

class IQZServerControl : public IUnknown {
protected:
    ~IQZServerControl() = default;
};
