/*
 * Adds a stream header's two delay properties into one figure, puts a default in place of either
 * one that cannot be read, and logs the parts with their sum.
 */
#include "framework/engine/client_preroll_helper.h"

#include "framework/runtime/qz_log.h"

namespace {
constexpr uint32_t kPrerollLogCategory = 0x434F5245; // "CORE"
constexpr uint32_t kDefaultPreroll = 1000;
} // namespace

uint32_t ClientPrerollHelper::GetPreroll(IQZValues* pHeader)
{
    if (!pHeader)
        return 0;
    uint32_t ulPreroll = kDefaultPreroll;
    uint32_t ulPostDecodeDelay = 0;
    // The default is assigned again because a failed read may have changed the variable. A stored
    // 0 is read successfully and kept.
    if (QZ_FAILED(pHeader->GetPropertyULONG32("Preroll", ulPreroll)))
        ulPreroll = kDefaultPreroll;
    if (QZ_FAILED(pHeader->GetPropertyULONG32("PostDecodeDelay", ulPostDecodeDelay)))
        ulPostDecodeDelay = 0;
    uint32_t ulTotal = ulPreroll + ulPostDecodeDelay;
    QZLog_Set_FileAndLine("client_preroll_hlpr", 67);
    QZLog2(kPrerollLogCategory, "ClientPrerollHelper::GetPreroll() header [%p]: Preroll %u PostDecodeDelay %u Total %u",
           static_cast<void*>(pHeader), ulPreroll, ulPostDecodeDelay, ulTotal);
    return ulTotal;
}
