// The variable list that rule books are evaluated against: "Bandwidth" and, on request,
// "PacketLoss", each a C-string property in a 128-byte buffer rewritten in place.
//
// This is the one subscription helper the playback engine needs; the sources' own rule book
// adds the others here (subscribing a stream or a whole source to a bandwidth, the threshold
// lists of streams and sources).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Makes the list through the context's class factory when pVariables is null (with
// "PacketLoss" only when bUpdateLoss is set), then writes the bandwidth ("%ld") and, with
// bUpdateLoss, the loss ("%0.3f"). A lookup failure is returned, so a list made without
// "PacketLoss" fails when asked for it, after "Bandwidth" was written.
QZRESULT QZSMUpdateSubscriptionVars(IUnknown* pContext, IQZValues*& pVariables, uint32_t ulBandwidth,
                                    bool bUpdateLoss, float fPacketLoss);
