#include "framework/codecs/audio/mpeg4/payload/mp4a_payload_format.h"

void PayloadFormatFactory::RegisterBuilder(Builder builder)
{
    if (builder)
        m_builders.push_back(builder);
}

QZRESULT PayloadFormatFactory::BuildFormat(IUnknown* pContext, bool bPacketizer, IQZValues* pHeader,
                                           IMP4APayloadFormat*& pOut) const
{
    pOut = nullptr;
    bool upgrade = false;
    for (Builder build : m_builders) {
        IMP4APayloadFormat* format = nullptr;
        if (QZ_FAILED(build(format)) || !format)
            continue;
        if (QZ_SUCCEEDED(format->Init(pContext, bPacketizer ? 1 : 0))) {
            const QZRESULT res = format->SetStreamHeader(pHeader);
            if (QZ_SUCCEEDED(res)) {
                pOut = format;
                return QZR_OK;
            }
            upgrade = upgrade || res == QZR_REQUEST_UPGRADE;
        }
        format->Release();
    }
    return upgrade ? QZR_REQUEST_UPGRADE : QZR_FAIL;
}
