// The static RTP payload table, the codec set-up bytes of five payload types and the MIME
// table of dynamic payloads.
#include "framework/sources/sdp_payload_tables.h"

#include <strings.h>

namespace {

// One static payload type. rtpFactor ticks pass in frameworkFactor milliseconds, so 441 and 10
// mean 44100 ticks a second. An empty row holds only zeros, false and nulls, which makes its
// answers equal to those for a type outside the table.
struct StaticPayloadRow {
    const char* encoding;
    uint32_t rtpFactor;
    uint32_t frameworkFactor;
    bool deliverable;
    // Bits per second, or 0 where the row states none. For L16 it is rate × 16 bits × channels:
    // 44100 × 16 × 2 = 1411200.
    uint32_t bitRate;
    // 0 in the rows with a 90 kHz clock, which state no channel count.
    uint16_t channels;
    // Null in some named rows too, such as G722, so an encoding name does not promise a MIME type.
    const char* mimeType;
};

// Also the bound used by StaticRow and SDPIsStaticPayload. A new row at the end has to raise it,
// and a row removed from the middle would shift the payload types after it.
constexpr uint32_t kStaticPayloadCount = 35;

// Indexed by payload type; empty rows have no encoding.
constexpr StaticPayloadRow kStaticPayloads[kStaticPayloadCount] = {
    {"PCMU", 8, 1, false, 64000, 1, "audio/PCMU"},
    {"1016", 8, 1, true, 0, 1, nullptr},
    {"G726-32", 8, 1, false, 32000, 1, nullptr},
    {"GSM", 8, 1, true, 0, 1, "audio/x-qj-gsm610"},
    {"G723", 8, 1, true, 0, 1, nullptr},
    {"DVI4", 8, 1, false, 32000, 1, "audio/x-qj-dvi4"},
    {"DVI4", 16, 1, false, 64000, 1, "audio/x-qj-dvi4"},
    {"LPC", 8, 1, true, 0, 1, nullptr},
    {"PCMA", 8, 1, false, 64000, 1, "audio/PCMA"},
    {"G722", 8, 1, false, 64000, 1, nullptr},
    {"L16", 441, 10, false, 1411200, 2, "audio/L16"},
    {"L16", 441, 10, false, 705600, 1, "audio/L16"},
    {"QCELP", 8, 1, true, 0, 1, "audio/QCELP"},
    {},
    {"MPA", 90, 1, true, 0, 0, "audio/MPA"},
    {"G728", 8, 1, true, 0, 1, nullptr},
    {"DVI4", 441, 40, false, 44100, 1, nullptr},
    {"DVI4", 441, 20, false, 88200, 1, nullptr},
    {"G729", 8, 1, true, 0, 1, nullptr},
    {},
    {},
    {},
    {},
    {},
    {},
    {"CelB", 90, 1, true, 0, 0, nullptr},
    {"JPEG", 90, 1, true, 0, 0, "video/x-qj-jpeg-plugin"},
    {},
    {"nv", 90, 1, true, 0, 0, nullptr},
    {},
    {},
    {"H261", 90, 1, true, 0, 0, "video/H261"},
    {"MPV", 90, 1, true, 0, 0, "video/MPV"},
    {"MP2T", 90, 1, true, 0, 0, nullptr},
    {"H263", 90, 1, true, 0, 0, "video/H263"},
};

constexpr uint8_t kHeaderPCMU[] = {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F,
                                   0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x26, 0x26};
constexpr uint8_t kHeaderPCMA[] = {0x06, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F,
                                   0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x26, 0x26};
constexpr uint8_t kHeaderL16Stereo[] = {0x00, 0x00, 0x43, 0x50, 0x00, 0x01, 0x00, 0x02,
                                        0x00, 0x00, 0xAC, 0x44, 0x00, 0x10, 0x00, 0x00};
constexpr uint8_t kHeaderL16Mono[] = {0x00, 0x00, 0x43, 0x50, 0x00, 0x01, 0x00, 0x01,
                                      0x00, 0x00, 0xAC, 0x44, 0x00, 0x10, 0x00, 0x00};
constexpr uint8_t kHeaderGSM[] = {0x31, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x59, 0x06, 0x00,
                                  0x00, 0x41, 0x00, 0x00, 0x00, 0x02, 0x00, 0x40, 0x01, 0x26, 0x26};

// One MIME type of a dynamic payload. A 0 looks to callers just like an unlisted type, so
// audio/VDVI gives no sample rate and audio/AMR no channel count.
struct MimeRow {
    const char* mimeType;
    uint32_t sampleRate;
    uint16_t channels;
};

constexpr MimeRow kDynamicMimeTypes[] = {
    {"audio/AMR", 8000, 0},        {"audio/AMR-WB", 16000, 0},    {"audio/EVRC", 8000, 1},
    {"audio/EVRC0", 8000, 1},      {"audio/G.722.1", 16000, 1},   {"audio/G726-16", 8000, 1},
    {"audio/G726-24", 8000, 1},    {"audio/G726-32", 8000, 1},    {"audio/G726-40", 8000, 1},
    {"audio/G729D", 8000, 1},      {"audio/G729E", 8000, 1},      {"audio/GSM-EFR", 8000, 1},
    {"audio/VDVI", 0, 1},          {"audio/mpa-robust", 90000, 0}, {"audio/SMV", 8000, 1},
    {"audio/SMV0", 8000, 1},       {"text/red", 1000, 0},         {"text/t140", 1000, 0},
    {"video/BMPEG", 90000, 0},     {"video/BT656", 90000, 0},     {"video/DV", 90000, 0},
    {"video/H263-1998", 90000, 0}, {"video/H263-2000", 90000, 0}, {"video/MP1S", 90000, 0},
    {"video/MP2P", 90000, 0},      {"video/MP4V-ES", 90000, 0},   {"video/pointer", 90000, 0},
    {"video/raw", 90000, 0},
};

// The one bounds check that the row lookups rely on: a row for 0 to 34, null from 35 up. An empty
// row such as 13 still gives a pointer, so its strings may be null and its factors 0.
const StaticPayloadRow* StaticRow(uint32_t ulPayloadType)
{
    return ulPayloadType < kStaticPayloadCount ? &kStaticPayloads[ulPayloadType] : nullptr;
}

const MimeRow* FindMimeRow(const char* pszMimeType)
{
    // strcasecmp needs two real strings, so null is answered before the search.
    if (!pszMimeType)
        return nullptr;
    for (const MimeRow& row : kDynamicMimeTypes) {
        // Whole names are compared, so "audio/amr" finds the AMR row and never the AMR-WB one.
        if (strcasecmp(row.mimeType, pszMimeType) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace

// A range check alone, true for empty rows such as 13 and 19 as well. Whether a type is really
// described shows in its encoding name.
bool SDPIsStaticPayload(uint32_t ulPayloadType) { return ulPayloadType < kStaticPayloadCount; }

const char* SDPMapPayloadToEncodingName(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow ? pRow->encoding : nullptr;
}

const char* SDPMapPayloadToMimeType(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow ? pRow->mimeType : nullptr;
}

uint32_t SDPMapPayloadToRTPFactor(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow ? pRow->rtpFactor : 0;
}

uint32_t SDPMapPayloadToKDAFactor(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow ? pRow->frameworkFactor : 0;
}

uint32_t SDPMapPayloadToSamplesPerSecond(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    // An empty row has a frameworkFactor of 0, and this test keeps it out of the division below.
    if (!pRow || pRow->frameworkFactor == 0)
        return 0;
    // Multiplying first keeps the fraction of a kilohertz: type 17 gives 441 × 1000 / 20 = 22050,
    // while dividing first would give 22000. The largest product, 441000, is far from overflowing.
    return pRow->rtpFactor * 1000 / pRow->frameworkFactor;
}

bool SDPIsTimestampDeliverable(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow && pRow->deliverable;
}

uint16_t SDPMapPayloadToChannels(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow ? pRow->channels : 0;
}

uint32_t SDPMapPayloadToBitrate(uint32_t ulPayloadType)
{
    const StaticPayloadRow* pRow = StaticRow(ulPayloadType);
    return pRow ? pRow->bitRate : 0;
}

// Gives a pointer to a constant array that lives as long as the program, so callers must not free
// it. sizeof supplies the length, so an array can change size without a change here, and ulLength
// is written on every path, including the one that gives null.
const uint8_t* SDPMapPayloadToHeaderData(uint32_t ulPayloadType, uint32_t& ulLength)
{
    switch (ulPayloadType) {
    case 0:
        ulLength = sizeof(kHeaderPCMU);
        return kHeaderPCMU;
    case 8:
        ulLength = sizeof(kHeaderPCMA);
        return kHeaderPCMA;
    case 10:
        ulLength = sizeof(kHeaderL16Stereo);
        return kHeaderL16Stereo;
    case 11:
        ulLength = sizeof(kHeaderL16Mono);
        return kHeaderL16Mono;
    case 3:
        ulLength = sizeof(kHeaderGSM);
        return kHeaderGSM;
    default:
        ulLength = 0;
        return nullptr;
    }
}

uint16_t SDPMapMimeTypeToChannels(const char* pszMimeType)
{
    const MimeRow* pRow = FindMimeRow(pszMimeType);
    return pRow ? pRow->channels : 0;
}

uint32_t SDPMapMimeTypeToSampleRate(const char* pszMimeType)
{
    const MimeRow* pRow = FindMimeRow(pszMimeType);
    return pRow ? pRow->sampleRate : 0;
}
