/*
 * Turns two count-prefixed header buffers into arrays, checking declared counts and lengths
 * against the bytes left. ParseWMOpaqueData gathers its results in locals and hands them to the
 * caller's struct at the end, so a failure midway has to undo nothing but the buffer array. The
 * caller later gives the buffers back through ClearWMOpaqueDataInfo.
 */
#include "framework/renderers/wm/wm_opaque_data.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/packing.h"

namespace {

void ReleaseBuffers(IQZBuffer** buffers, uint32_t count)
{
    if (!buffers)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        if (buffers[i])
            buffers[i]->Release();
    }
    delete[] buffers;
}

}  // namespace

QZRESULT ParseWMOpaqueData(IUnknown* pContext, IQZBuffer* pBuffer, QZWMOpaqueDataInfo* pInfo)
{
    if (!pContext || !pBuffer || !pInfo)
        return QZR_FAIL;
    const uint8_t* cursor = pBuffer->GetBuffer();
    uint32_t left = cursor ? pBuffer->GetSize() : 0;
    uint16_t count = 0;
    if (QZ_FAILED(UnpackUINT16BEInc(&cursor, &left, &count)))
        return QZR_FAIL;
    // The slots start out null, so ReleaseBuffers can walk the whole array even when parsing stops
    // partway. A count of zero still gets one slot.
    auto* buffers = new (std::nothrow) IQZBuffer*[count ? count : 1]();
    if (!buffers)
        return QZR_OUTOFMEMORY;
    std::vector<uint16_t> ruleMap;
    uint16_t rules = 0;
    QZRESULT res = left ? UnpackUINT16BEInc(&cursor, &left, &rules) : QZR_FAIL;
    // A rule takes two bytes: 3 rules with 5 bytes left fail here, as 5 / 2 is 2, before an entry
    // is read.
    if (QZ_SUCCEEDED(res) && left / 2 < rules)
        res = QZR_FAIL;
    for (uint16_t i = 0; QZ_SUCCEEDED(res) && i < rules; ++i) {
        uint16_t entry = 0;
        res = UnpackUINT16BEInc(&cursor, &left, &entry);
        ruleMap.push_back(entry);
    }
    for (uint16_t i = 0; QZ_SUCCEEDED(res) && i < count; ++i) {
        uint32_t length = 0;
        if (QZ_FAILED(UnpackUINT32BEInc(&cursor, &left, &length)) || length > left) {
            res = QZR_FAIL;
            break;
        }
        res = CreateAndSetBufferCCF(buffers[i], cursor, length, pContext);
        cursor += length;
        left -= length;
    }
    if (QZ_FAILED(res)) {
        ReleaseBuffers(buffers, count);
        return res;
    }
    pInfo->subStreamCount = count;
    pInfo->ruleMap = std::move(ruleMap);
    // The struct owns the array and its references from here on; old contents are not released
    // first.
    pInfo->buffers = buffers;
    return res;
}

void ClearWMOpaqueDataInfo(QZWMOpaqueDataInfo* pInfo)
{
    if (!pInfo)
        return;
    ReleaseBuffers(pInfo->buffers, pInfo->subStreamCount);
    pInfo->buffers = nullptr;
    pInfo->ruleMap.clear();
    pInfo->subStreamCount = 0;
}

QZRESULT BuildRuleToFlagMap(IQZValues* pHeader, std::vector<uint16_t>& flags)
{
    if (!pHeader)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = pHeader->GetPropertyBuffer("ASFFlags", pBuffer);
    if (QZ_FAILED(res))
        return res;
    const uint8_t* cursor = pBuffer ? pBuffer->GetBuffer() : nullptr;
    uint32_t left = cursor ? pBuffer->GetSize() : 0;
    uint16_t count = 0;
    // A null buffer leaves zero bytes, so reading the count fails. Once this check passes, the
    // entry reads below cannot run short.
    res = QZ_SUCCEEDED(UnpackUINT16BEInc(&cursor, &left, &count)) && left / 2 >= count ? QZR_OK : QZR_FAIL;
    if (QZ_SUCCEEDED(res)) {
        flags.assign(count, 0);
        for (uint16_t& flag : flags)
            UnpackUINT16BEInc(&cursor, &left, &flag);
    }
    if (pBuffer)
        pBuffer->Release();
    return res;
}
