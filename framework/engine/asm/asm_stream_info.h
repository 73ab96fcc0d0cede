// The bandwidth manager's record of one registered stream: the stream's bandwidth
// interfaces, the ascending bandwidths at which its rule subscription changes, which of them
// it currently gets and how much it costs to step it down, and its fixed bandwidth.
#pragma once

#include <cstdint>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/runtime/unknown.h"

class ASMSourceInfo;

class ASMStreamInfo {
public:
    static constexpr uint32_t kCannotReduce = 0xFFFFFFFFu;

    // Takes the stream's negotiator, bias and rule-gather interfaces and its number, and
    // reads its fixed bandwidth or its thresholds (the array has room for at least one).
    ASMStreamInfo(ASMSourceInfo* pOwner, IUnknown* pStream);
    // Unregisters at the negotiator and releases the stream's interfaces.
    ~ASMStreamInfo();
    ASMStreamInfo(const ASMStreamInfo&) = delete;
    ASMStreamInfo& operator=(const ASMStreamInfo&) = delete;

    // The fixed bandwidth, or the lowest threshold of at least 2 above index 0 (the only
    // threshold when there is one, 0 when there is none).
    uint32_t GetInitialBandwidth() const { return m_ulInitialBandwidth; }
    // The threshold at the index as an unsigned integer; 0 without thresholds.
    uint32_t Threshold(uint32_t ulIndex) const;
    // What the stream takes now and at most: its fixed bandwidth, else the threshold at the
    // current (upper) index.
    uint32_t Current() const;
    uint32_t Top() const;

    // The share offered to the stream chooses its threshold; returns the allotment.
    uint32_t DistributeBw(uint32_t ulShare);
    // Hands the chosen bandwidth to the stream (a stream of fixed bandwidth 1 gets the
    // leftover); true when the bandwidth of a stream without fixed bandwidth changed.
    bool SetSubscriptions(uint32_t ulLeftover);
    // A threshold equal to the bandwidth becomes the upper index: a current index above it
    // drops to it (true: lowered), one below sets the owner's raise flag.
    bool MatchBandwidth(uint32_t ulBandwidth);

    bool m_bTimeStampDelivery = false;
    ASMSourceInfo* m_pOwner;
    IQZStreamBandwidthNegotiator* m_pNegotiator = nullptr;
    IQZStreamBandwidthBias* m_pBias = nullptr;
    IQZAtomicRuleGather* m_pGather = nullptr;
    uint32_t m_ulLastBandwidth = 0;
    float* m_pThresholds = nullptr;
    uint32_t m_ulNumThresholds = 0;
    uint32_t m_ulCurrentThreshold = 0;
    uint32_t m_ulCost = kCannotReduce;
    uint32_t m_ulShare = 0;
    uint32_t m_ulMasterOffer = 0;
    uint32_t m_ulUpperThreshold = 0;
    uint16_t m_unStreamNumber = 0;
    uint32_t m_ulFixedBandwidth = 0;

private:
    uint32_t m_ulInitialBandwidth = 0;
};
