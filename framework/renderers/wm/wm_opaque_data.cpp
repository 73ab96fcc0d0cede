#include "framework/renderers/wm/wm_opaque_data.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"

namespace {

struct BigEndianReader {
    const uint8_t* data;
    uint32_t length;
    uint32_t pos = 0;

    uint32_t Left() const { return length - pos; }
    bool U16(uint16_t& value)
    {
        if (Left() < 2)
            return false;
        value = uint16_t(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        value = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                data[pos + 3];
        pos += 4;
        return true;
    }
};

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
    BigEndianReader in{pBuffer->GetBuffer(), pBuffer->GetBuffer() ? pBuffer->GetSize() : 0};
    uint16_t count = 0;
    if (!in.U16(count))
        return QZR_FAIL;
    auto* buffers = new (std::nothrow) IQZBuffer*[count ? count : 1]();
    if (!buffers)
        return QZR_OUTOFMEMORY;
    std::vector<uint16_t> ruleMap;
    uint16_t rules = 0;
    QZRESULT res = in.Left() && in.U16(rules) ? QZR_OK : QZR_FAIL;
    if (QZ_SUCCEEDED(res) && in.Left() / 2 < rules)
        res = QZR_FAIL;
    for (uint16_t i = 0; QZ_SUCCEEDED(res) && i < rules; ++i) {
        uint16_t entry = 0;
        in.U16(entry);
        ruleMap.push_back(entry);
    }
    for (uint16_t i = 0; QZ_SUCCEEDED(res) && i < count; ++i) {
        uint32_t length = 0;
        if (!in.U32(length) || length > in.Left()) {
            res = QZR_FAIL;
            break;
        }
        res = CreateAndSetBufferCCF(buffers[i], in.data + in.pos, length, pContext);
        in.pos += length;
    }
    if (QZ_FAILED(res)) {
        ReleaseBuffers(buffers, count);
        return res;
    }
    pInfo->subStreamCount = count;
    pInfo->ruleMap = std::move(ruleMap);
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
    BigEndianReader in{pBuffer ? pBuffer->GetBuffer() : nullptr, pBuffer && pBuffer->GetBuffer() ? pBuffer->GetSize() : 0};
    uint16_t count = 0;
    res = in.U16(count) && in.Left() / 2 >= count ? QZR_OK : QZR_FAIL;
    if (QZ_SUCCEEDED(res)) {
        flags.assign(count, 0);
        for (uint16_t& flag : flags)
            in.U16(flag);
    }
    if (pBuffer)
        pBuffer->Release();
    return res;
}
