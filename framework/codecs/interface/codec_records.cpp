/*
 * Makes each frame record as a single zeroed heap block and releases it.
 */
#include "framework/codecs/interface/codec_records.h"

#include <cstdlib>
#include <cstring>

QZCODEC_DATA* QZCodecDataAlloc(uint32_t segmentCount)
{
    // A count of 0 still gets room for one segment.
    const size_t bytes = QZCodecDataRecordSize(segmentCount ? segmentCount : 1);
    auto* record = static_cast<QZCODEC_DATA*>(std::calloc(1, bytes));
    if (record) {
        record->segmentCount = segmentCount;
    }
    return record;
}

void QZCodecDataFree(QZCODEC_DATA* record) { std::free(record); }
