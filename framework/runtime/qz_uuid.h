// Time-based UUIDs (the version 1 layout) and their 36-character text form.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_ticks.h"

// 100-nanosecond intervals since 1582-10-15 00:00 UTC, low word first.
struct tag_uuid_ttime_t {
    uint32_t low;
    uint32_t high;
};

struct tag_uuid_tt {
    uint32_t time_low;
    uint16_t time_mid;
    uint16_t time_hi_and_version;
    uint8_t clock_seq_hi_and_reserved;
    uint8_t clock_seq_low;
    uint8_t node[6];
};

class CQZuuid {
public:
    CQZuuid();
    virtual ~CQZuuid();
    CQZuuid(const CQZuuid&) = delete;
    CQZuuid& operator=(const CQZuuid&) = delete;

    // Waits for the clock to move when 32768 UUIDs were made within one millisecond.
    QZRESULT GetUuid(tag_uuid_tt* pUuid);

    // Nothing is written to a null string.
    static QZRESULT QZUuidToString(const tag_uuid_tt* pUuid, CQZString* pString);
    // The wall clock, read at millisecond resolution, as a UUID time.
    static void GetOSTime(tag_uuid_ttime_t* pTime);

private:
    tag_uuid_ttime_t m_now{};
    tag_uuid_ttime_t m_last{};
    uint16_t m_usCounter = 0;
    uint16_t m_usClockSeq = 0;
    uint8_t m_node[6] = {};
    CMultiplePrimeRandom* m_pRandom = nullptr;
};
