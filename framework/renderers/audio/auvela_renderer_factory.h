// The Auvela renderer plug-in's object makers: the renderer the plug-in entry returns, and the
// packet feeder of a sub-stream.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

class CAuvelaAdvancedPacketFeeder;
struct CAuvelaRuleFlags;
class CInterleaveBufs;
class CStreamParam;

class CAuvelaRendererFactory {
public:
    // A new multi-rate renderer's IUnknown with one reference; QZR_FAIL for a null out-pointer
    // or an object that cannot be made.
    static QZRESULT CreateAuvelaRenderer(IUnknown** ppOut);
    // A new feeder (the rule flags come with every packet); null when it cannot be made.
    static CAuvelaAdvancedPacketFeeder* CreateAuvelaAdvancedPacketFeeder(CStreamParam* pParam, CInterleaveBufs* pBufs,
                                                                         const CAuvelaRuleFlags* pRuleFlags,
                                                                         uint16_t unSubStream);
};
