// The calls of a test stream that its tests leave quiet: no stream type, and QZR_OK to every quality,
// rebuffer and granularity report. The base of test streams, over IQZStream or an interface that
// extends it.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_player_interfaces.h"

template <class Stream = IQZStream>
class QuietTestStream : public Stream {
public:
    const char* GetStreamType() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    QZRESULT SetGranularity(uint32_t) override { return QZR_OK; }

protected:
    ~QuietTestStream() = default;
};
