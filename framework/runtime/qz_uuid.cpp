/*
 * Makes time-based UUIDs from the wall clock, a counter, a clock sequence and a node value chosen
 * once per object. The constructor seeds the random source from the time and records a first clock
 * reading, and GetUuid() compares each new reading with the last one to decide which part has to
 * change. The members are updated without a lock, so threads that share an object must take turns.
 */
#include "framework/runtime/qz_uuid.h"

#include "framework/runtime/qz_wall_clock.h"
#include "framework/runtime/text_helpers.h"

namespace {

// 100-nanosecond intervals from 1582-10-15 to 1970-01-01.
constexpr uint64_t kGregorianToUnix = 0x01B21DD213814000ull;

uint64_t ToCount(const tag_uuid_ttime_t& t)
{
    return (static_cast<uint64_t>(t.high) << 32) | t.low;
}

tag_uuid_ttime_t FromCount(uint64_t count)
{
    return tag_uuid_ttime_t{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

} // namespace

void CQZuuid::GetOSTime(tag_uuid_ttime_t* pTime)
{
    int32_t seconds = 0;
    int32_t micros = 0;
    QZGetWallClockTime(seconds, micros);
    // Microseconds are cut to whole milliseconds, so 250999 counts as 250 ms, or 2500000
    // intervals. The cast to uint32_t keeps a negative seconds value from being sign-extended.
    uint64_t count = static_cast<uint64_t>(static_cast<uint32_t>(seconds)) * 10000000ull +
                     static_cast<uint64_t>(micros / 1000) * 10000ull + kGregorianToUnix;
    *pTime = FromCount(count);
}

CQZuuid::CQZuuid()
{
    tag_uuid_ttime_t t0{};
    GetOSTime(&t0);
    uint64_t count = ToCount(t0);
    // Folds the four 16-bit quarters of the time into one seed; the mask on the next line wraps
    // the subtraction, so 0 gives 0xC0C0.
    uint32_t quarters = static_cast<uint32_t>((count ^ (count >> 16) ^ (count >> 32) ^ (count >> 48)) & 0xFFFF);
    m_pRandom = new CMultiplePrimeRandom((quarters - 0x3F40) & 0xFFFF);
    // A first UUID made within this same millisecond therefore counts as a repeat and gets counter
    // 1.
    GetOSTime(&m_last);
    m_usCounter = 0;
    uint32_t r = m_pRandom->GetRandomNumber();
    m_usClockSeq = static_cast<uint16_t>((r & 0x3FFF) ^ (r >> 16));
    // The node is four random bytes and two tick count bytes, not a hardware address, and stays
    // fixed for the life of the object.
    uint32_t n = m_pRandom->GetRandomNumber();
    uint32_t k = GetTickCount();
    for (int i = 0; i < 4; ++i)
        m_node[i] = static_cast<uint8_t>(n >> (8 * i));
    m_node[4] = static_cast<uint8_t>(k);
    m_node[5] = static_cast<uint8_t>(k >> 8);
}

CQZuuid::~CQZuuid()
{
    delete m_pRandom;
}

QZRESULT CQZuuid::GetUuid(tag_uuid_tt* pUuid)
{
    uint64_t stamp = 0;
    for (;;) {
        GetOSTime(&m_now);
        uint64_t now = ToCount(m_now);
        uint64_t last = ToCount(m_last);
        if (now > last) {
            m_usCounter = 0;
            stamp = now;
        } else if (now == last) {
            // With the counter used up, this spins on the clock and leaves m_last alone until the
            // reading changes.
            if (m_usCounter == 0x7FFF)
                continue;
            ++m_usCounter;
            stamp = now + m_usCounter;
        } else {
            // The clock went back: the sequence moves on by one within 14 bits, and 0 is skipped
            // because it stands for a sequence still to be drawn.
            if (m_usClockSeq == 0)
                m_usClockSeq = static_cast<uint16_t>(m_pRandom->GetRandomNumber());
            m_usClockSeq = static_cast<uint16_t>((m_usClockSeq + 1) & 0x3FFF);
            if (m_usClockSeq == 0)
                m_usClockSeq = 1;
            m_usCounter = 0;
            stamp = now;
        }
        // Stores the plain reading without the counter, so the next call compares clock with
        // clock.
        m_last = m_now;
        break;
    }
    pUuid->time_low = static_cast<uint32_t>(stamp);
    pUuid->time_mid = static_cast<uint16_t>(stamp >> 32);
    // The top four bits of the time give way to the version number 1.
    pUuid->time_hi_and_version = static_cast<uint16_t>(((stamp >> 48) & 0x0FFF) | 0x1000);
    pUuid->clock_seq_hi_and_reserved = static_cast<uint8_t>(((m_usClockSeq >> 8) & 0xFF) | 0xE0);
    pUuid->clock_seq_low = static_cast<uint8_t>(m_usClockSeq & 0xFF);
    for (int i = 0; i < 6; ++i)
        pUuid->node[i] = m_node[i];
    return QZR_OK;
}

QZRESULT CQZuuid::QZUuidToString(const tag_uuid_tt* pUuid, CQZString* pString)
{
    if (!pString)
        return QZR_OK;
    // 32 digits, 4 hyphens and the NUL make 37.
    char* buffer = pString->GetBuffer(37);
    SafeSprintf(buffer, 37, "%.4x%.4x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x", pUuid->time_low >> 16,
                pUuid->time_low & 0xFFFF, pUuid->time_mid, pUuid->time_hi_and_version,
                pUuid->clock_seq_hi_and_reserved, pUuid->clock_seq_low, pUuid->node[0], pUuid->node[1],
                pUuid->node[2], pUuid->node[3], pUuid->node[4], pUuid->node[5]);
    pString->ReleaseBuffer();
    return QZR_OK;
}
