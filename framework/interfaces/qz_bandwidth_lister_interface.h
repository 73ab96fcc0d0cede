// A renderer's fixed table of codec bandwidths, for the engine's rate choice.
#pragma once

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZBandwidthLister = {0x00002400, 0x0901, 0x11D1,
                                                {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZBandwidthLister : public IUnknown {
public:
    // Fills the values with "Codec.%03d", "Bandwidth.%03d" and "Priority.%03d" per row and
    // "CodecCount".
    virtual QZRESULT GetBandwidthInfo(IQZValues* pValues) = 0;

protected:
    ~IQZBandwidthLister() = default;
};
