#include "framework/runtime/stream_description_helper.h"

#include <atomic>

#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_plugin_interface.h"

namespace {

std::atomic<QZStreamDescriptionCreateFunc> g_pfCreate{nullptr};

} // namespace

void QZSetStreamDescriptionCreator(QZStreamDescriptionCreateFunc pfCreate)
{
    g_pfCreate.store(pfCreate);
}

IQZStreamDescription* QZStreamDescriptionHelper::GetInstance(IUnknown* pContext, const char*)
{
    QZStreamDescriptionCreateFunc pfCreate = g_pfCreate.load();
    if (!pfCreate)
        return nullptr;
    IUnknown* object = nullptr;
    pfCreate(&object);
    if (!object)
        return nullptr;
    IQZStreamDescription* description = nullptr;
    if (QZ_SUCCEEDED(object->QueryInterface(IID_IQZStreamDescription, reinterpret_cast<void**>(&description))) &&
        description) {
        IQZPlugin* plugin = nullptr;
        if (QZ_SUCCEEDED(description->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&plugin))) && plugin) {
            plugin->InitPlugin(pContext);
            plugin->Release();
        }
    } else {
        description = nullptr;
    }
    object->Release();
    return description;
}

QZRESULT QZStreamDescriptionHelper::ParseAndMergeSDPData(IUnknown* pContext, IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    IQZBuffer* sdp = nullptr;
    if (QZ_FAILED(pHeader->GetPropertyCString("SDPData", sdp)) || !sdp)
        return QZR_OK;

    QZRESULT result = QZR_OK;
    IQZStreamDescription* description = GetInstance(pContext, nullptr);
    if (!description) {
        result = QZR_FAIL;
    } else {
        uint16_t count = 0;
        IQZValues** values = nullptr;
        QZRESULT parsed = description->GetValues(sdp, count, values);
        if (parsed == QZR_OUTOFMEMORY) {
            result = QZR_OUTOFMEMORY;
        } else if (QZ_SUCCEEDED(parsed)) {
            if (count > 0 && values)
                CQZHeader::mergeHeaders(pHeader, values[0]);
            for (uint16_t i = 0; values && i < count; ++i) {
                if (values[i])
                    values[i]->Release();
            }
            delete[] values;
        }
        description->Release();
    }
    sdp->Release();
    return result;
}
