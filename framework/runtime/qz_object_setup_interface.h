// The interface through which a newly made object receives its context and its configuration:
// sites, decoders and authentication dialogues all offer it.
#pragma once

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class RARIdizirIziruridovodi : public IUnknown {
public:
    virtual QZRESULT SetContext(IUnknown* pContext) = 0;
    virtual QZRESULT SetConfiguration(IQZValues* pConfiguration) = 0;

protected:
    ~RARIdizirIziruridovodi() = default;
};

inline constexpr GUID IID_RARIdizirIziruridovodi = {
    0x00000D2F, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
