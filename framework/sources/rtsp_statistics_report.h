// The statistics report that an RTSP session sends to its server: "Stat1:" to "Stat3:" for the
// reference audio stream and the source's information log, then "[Stat4:" for every stream and
// the session's timing. The server reads the text, so its order, separators and widths are
// fixed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/statistics_sets.h"

// The figures of one stream's statistics as the report uses them.
struct QZStreamReportFigures {
    bool valid = false;
    uint32_t received = 0;
    uint32_t normal = 0;
    uint32_t lost = 0;
    uint32_t late = 0;
    uint32_t clipBandwidth = 0;
    uint32_t averageBandwidth = 0;
    uint32_t currentBandwidth = 0;
    uint32_t highLatency = 0;
    uint32_t lowLatency = 0;
    uint32_t averageLatency = 0;
    uint32_t resendRequested = 0;
    uint32_t resendReceived = 0;
    // Empty when there is none: the report writes "N/A".
    std::string mimeType;
    std::string codec;
};

// The stream's figures; the codec name is the registry text under the renderer entry's name
// followed by ".Codec".
QZStreamReportFigures StreamReportFigures(const STREAM_STATS* pStats, IQZRegistry* pRegistry);

// Sections 1 to 3 (mask bits 1, 2 and 4) closed by "]", or nothing. A reference stream whose
// statistics are not valid suppresses all three.
std::string StatisticsSections123(uint32_t ulMask, const std::optional<QZStreamReportFigures>& reference,
                                  int32_t lTransportMode, uint32_t ulTimeToFirstData,
                                  const std::vector<std::string>& logEntries);

// What section 4 reports of the session besides its streams.
struct QZSessionReportFigures {
    uint32_t transportMode = 0xFFFFFFFF;
    bool fastStart = false;
    uint32_t fastStartFigures[2] = {0, 0};
    uint32_t fastStartOffReason = 0;
    uint32_t timeToFirstData = 0;
    uint32_t counter = 0;
    uint32_t sourceTick = 0;
    uint32_t sessionOpenTick = 0;
    uint32_t delay = 0;
    uint32_t currentPlayTime = 0;
    uint32_t rebufferTime = 0;
    bool live = false;
    uint32_t latency[3] = {0, 0, 0};
    // The source's audio stream of the maker's audio family, the reference of sections 1 and
    // 2 (none: 0xFFFFFFFF).
    uint32_t ulAudioStreamNumber = 0xFFFFFFFF;
};

// Section 4: "[Stat4:", the streams in table order (only those with valid statistics), then
// the session's figures, closed by "]".
std::string StatisticsSection4(uint32_t ulStreamCount, const std::vector<QZStreamReportFigures>& streams,
                               const QZSessionReportFigures& session);
