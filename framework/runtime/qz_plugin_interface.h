// The interface every plug-in object offers: it tells who it is, and it is handed the
// context it works in.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlugin = {0x00000C00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZPlugin : public IUnknown {
public:
    // Whether several instances may be made, the plug-in's description, its copyright and
    // more-information texts (empty when it has none) and its version number.
    virtual QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                   const char*& pszMoreInfoURL, uint32_t& ulVersionNumber) = 0;
    virtual QZRESULT InitPlugin(IUnknown* pContext) = 0;

protected:
    ~IQZPlugin() = default;
};
