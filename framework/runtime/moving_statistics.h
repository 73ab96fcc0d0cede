// Sliding-window average and median over 32-bit samples.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

class QZMovingAverage {
public:
    QZMovingAverage() = default;
    ~QZMovingAverage() { delete[] m_pSamples; }
    QZMovingAverage(const QZMovingAverage&) = delete;
    QZMovingAverage& operator=(const QZMovingAverage&) = delete;

    // A window of n zero samples; false for n = 0 or no memory.
    bool Init(uint32_t n);
    QZRESULT AddSample(uint32_t ulSample);
    // The mean of the samples added (of the window once it is full), 0 without any.
    uint32_t Average() const;
    void Reset();

private:
    uint32_t* m_pSamples = nullptr;
    uint32_t m_ulCount = 0;
    uint32_t m_ulPosition = 0;
    int64_t m_llSum = 0;
    bool m_bFull = false;
};

class QZMovingMedian {
public:
    QZMovingMedian() = default;
    ~QZMovingMedian();
    QZMovingMedian(const QZMovingMedian&) = delete;
    QZMovingMedian& operator=(const QZMovingMedian&) = delete;

    bool Init(uint32_t n);
    // False without a window.
    bool AddSample(uint32_t ulSample);
    // The middle sample, or the mean of the two middle ones rounded down; 0 without any.
    uint32_t Median();
    void Reset();

private:
    void Free();

    uint32_t* m_pSamples = nullptr;
    uint32_t* m_pSorted = nullptr;
    uint32_t m_ulCount = 0;
    uint32_t m_ulPosition = 0;
    bool m_bFull = false;
    uint32_t m_ulMedian = 0;
    bool m_bValid = false;
};
