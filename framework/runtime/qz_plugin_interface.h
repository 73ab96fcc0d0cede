// The interface every plug-in object offers: it is handed the context it works in.
#pragma once

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlugin = {0x76AB6678, 0x4B5E, 0x458A, {0xA0, 0x46, 0xFA, 0xCD, 0x54, 0x3C, 0xFD, 0x0C}};

class IQZPlugin : public IUnknown {
public:
    virtual QZRESULT InitPlugin(IUnknown* pContext) = 0;

protected:
    ~IQZPlugin() = default;
};
