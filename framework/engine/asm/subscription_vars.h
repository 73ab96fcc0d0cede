// Applying rule books to headers: the variable list that rule books are evaluated against
// ("Bandwidth" and, on request, "PacketLoss", each a C-string property in a 128-byte buffer
// rewritten in place), subscribing the rules of a stream or of every stream of a source for
// a bandwidth, and the bandwidth thresholds of a stream or a source. Header arrays hold the
// file header first and one stream header per stream after it. Each call makes the rule
// books it needs and deletes them before returning.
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

// The integer value of the rule property "Stream<number>Bandwidth", 0 when absent.
uint32_t QZASMGetStreamBw(IQZValues* pRuleProps, uint32_t ulStreamNumber);

// Subscribes (or unsubscribes) the rules of the stream's "ASMRuleBook" whose conditions hold
// at the bandwidth through the source's IQZASMSource. QZR_FAIL for a missing argument, a
// source without IQZASMSource or a book without rules; else the first failure of the calls,
// or the last call's result.
QZRESULT QZASMSubscribeStreamToBandwidth(IUnknown* pContext, IQZValues* pHeader, uint32_t ulBandwidth,
                                         IUnknown* pSource, bool bSubscribe);
// With a file rule book, every stream gets the bandwidth that the first rule holding at the
// total bandwidth gives it ("Stream<n>Bandwidth", n its group or stream number); without
// one, the streams share the total equally ("StreamGroupCount", else "StreamCount").
QZRESULT QZASMSubscribeSourceToBandwidth(IUnknown* pContext, IQZValues** ppHeaders, uint16_t unHeaderCount,
                                         uint32_t ulBandwidth, IUnknown* pSource, bool bSubscribe);

// Without an array, ulCount receives how many floats the thresholds of the stream's book can
// take; with one, ulCount is its room on entry and the number written on return.
QZRESULT QZASMGetBwThresholdInfo(IUnknown* pContext, IQZValues* pHeader, float* pThresholds, uint32_t& ulCount);
// The file header's thresholds when it has a rule book; else the thresholds of the first
// stream of every group, added up aligned at their highest entries. An array with less room
// than that gives QZR_INVALID_PARAMETER.
QZRESULT QZASMGetSourceBwThresholdInfo(IUnknown* pContext, IQZValues** ppHeaders, uint16_t unHeaderCount,
                                       float* pThresholds, uint32_t& ulCount);
