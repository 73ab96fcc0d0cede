// Sets of playback speeds (closed ranges in percent of normal speed, 100 normal forward
// play, negative backwards) that a player, source or file format supports.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class IQZPlaybackVelocityCaps : public IUnknown {
public:
    virtual uint32_t GetNumRanges() = 0;
    virtual QZRESULT GetRange(uint32_t ulIndex, int32_t& lLow, int32_t& lHigh) = 0;
    // QZR_FAIL when high < low or the range overlaps or touches an existing one.
    virtual QZRESULT AddRange(int32_t lLow, int32_t lHigh) = 0;
    // Replaces the ranges by their intersections with the other set's.
    virtual QZRESULT CombineCapsLogicalAnd(IQZPlaybackVelocityCaps* pOther) = 0;
    virtual bool IsCapable(int32_t lVelocity) = 0;

protected:
    ~IQZPlaybackVelocityCaps() = default;
};

class CQZPlaybackVelocityCaps : public IQZPlaybackVelocityCaps {
public:
    CQZPlaybackVelocityCaps();
    virtual ~CQZPlaybackVelocityCaps();
    CQZPlaybackVelocityCaps(const CQZPlaybackVelocityCaps&) = delete;
    CQZPlaybackVelocityCaps& operator=(const CQZPlaybackVelocityCaps&) = delete;

    // A new set of the one range; on success the caller's pointer is released first and
    // receives the set with one reference.
    static QZRESULT CreateCaps(int32_t lLow, int32_t lHigh, IQZPlaybackVelocityCaps*& pCaps);
    static QZRESULT CreateFullRangeCaps(IQZPlaybackVelocityCaps*& pCaps);
    static QZRESULT Create1xOnlyCaps(IQZPlaybackVelocityCaps*& pCaps);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    uint32_t GetNumRanges() override { return m_ulNumRanges; }
    QZRESULT GetRange(uint32_t ulIndex, int32_t& lLow, int32_t& lHigh) override;
    QZRESULT AddRange(int32_t lLow, int32_t lHigh) override;
    QZRESULT CombineCapsLogicalAnd(IQZPlaybackVelocityCaps* pOther) override;
    bool IsCapable(int32_t lVelocity) override;

private:
    uint32_t m_ulNumRanges = 0;
    uint32_t m_ulCapacity = 4;
    int32_t* m_plLow;
    int32_t* m_plHigh;
};
