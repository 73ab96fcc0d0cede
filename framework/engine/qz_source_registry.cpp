// The source's statistics keys in the registry and the copying of server meta-data into them.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stats_manager.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/statistics_sets.h"

namespace {

// Texts of the meta-data copy live in buffers of this size; longer ones are cut.
constexpr size_t kTextSize = 256;

// The registry name of an id, or empty.
std::string NameOf(IQZRegistry* pRegistry, uint32_t ulId)
{
    IQZBuffer* name = nullptr;
    if (!pRegistry || QZ_FAILED(pRegistry->GetPropName(ulId, name)) || !name)
        return {};
    const char* data = reinterpret_cast<const char*>(name->GetBuffer());
    std::string text(data ? data : "", data ? strnlen(data, name->GetSize()) : 0);
    name->Release();
    return text;
}

// A C-string property as text of at most kTextSize - 1 characters.
bool ReadCutText(IQZValues* pValues, const char* pszName, char (&text)[kTextSize])
{
    IQZBuffer* buffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, buffer)) || !buffer)
        return false;
    const char* data = reinterpret_cast<const char*>(buffer->GetBuffer());
    const size_t length = data ? strnlen(data, buffer->GetSize()) : 0;
    std::snprintf(text, kTextSize, "%.*s", static_cast<int>(length), data ? data : "");
    buffer->Release();
    return true;
}

// Copies each property named in the comma-separated list from the header to "<key>.<name>".
void CopyListedProperties(IQZRegistry* pRegistry, IUnknown* pContext, const char* pszList, const std::string& key,
                          IQZValues* pHeader)
{
    const char* cursor = pszList;
    while (*cursor) {
        const char* end = std::strchr(cursor, ',');
        const size_t length = end ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        char property[kTextSize];
        std::snprintf(property, sizeof property, "%.*s", static_cast<int>(length), cursor);
        cursor += length + (end ? 1 : 0);
        if (!property[0])
            continue;

        std::string fullName = key + "." + property;
        if (fullName.size() >= kTextSize)
            fullName.resize(kTextSize - 1);
        char text[kTextSize];
        uint32_t number = 0;
        if (ReadCutText(pHeader, property, text)) {
            IQZBuffer* value = nullptr;
            if (QZ_FAILED(CreateStringBufferCCF(value, text, pContext)) || !value)
                continue;
            if (pRegistry->GetId(fullName.c_str()))
                pRegistry->SetStrByName(fullName.c_str(), value);
            else
                pRegistry->AddStr(fullName.c_str(), value);
            value->Release();
        } else if (pHeader && QZ_SUCCEEDED(pHeader->GetPropertyULONG32(property, number))) {
            if (pRegistry->GetId(fullName.c_str()))
                pRegistry->SetIntByName(fullName.c_str(), static_cast<int32_t>(number));
            else
                pRegistry->AddInt(fullName.c_str(), static_cast<int32_t>(number));
        }
    }
}

} // namespace

QZRESULT QZSource::SetupRegistry()
{
    if (!m_pSourceInfo)
        return QZR_FAIL;
    if (m_pSourceInfo->IsPrimary() && !m_pSourceInfo->HasRepeatList()) {
        delete m_pSourceStats;
        m_pSourceStats = new (std::nothrow) SOURCE_STATS(m_pPlayer, m_ulRegistryId);
        m_ulSourceStatsId = m_ulRegistryId;
        return QZR_OK;
    }
    if (!m_pRegistry)
        return QZR_OK;

    const std::string repeatName = NameOf(m_pRegistry, m_pPlayer ? m_pPlayer->GetRepeatRegistryId() : 0);
    const unsigned long group = m_pSourceInfo->m_unGroupIndex;
    const unsigned long track = m_pSourceInfo->m_unTrackIndex;
    const unsigned long primary = m_pSourceInfo->IsPrimary() ? 1 : 0;
    // Numbers of one digit each are written one after another; otherwise they are separated
    // so that, say, group 1 track 12 and group 11 track 2 get keys of their own.
    char key[kTextSize + 64];
    if (group < 10 && track < 10)
        std::snprintf(key, sizeof key, "%s.%lu%lu%lu", repeatName.c_str(), group, track, primary);
    else
        std::snprintf(key, sizeof key, "%s.%lu_%lu_%lu", repeatName.c_str(), group, track, primary);
    uint32_t id = m_pRegistry->GetId(key);
    if (!id)
        id = m_pRegistry->AddComp(key);

    if (m_pStatsManager) {
        m_pStatsManager->DoCleanup();
        m_pStatsManager->Release();
    }
    m_pStatsManager = new (std::nothrow) StatsManager(m_pRegistry, m_ulRegistryId, id);
    if (!m_pStatsManager)
        return QZR_OUTOFMEMORY;
    m_pStatsManager->AddRef();
    delete m_pSourceStats;
    m_pSourceStats = new (std::nothrow) SOURCE_STATS(m_pPlayer, id);
    m_ulSourceStatsId = id;
    return m_pSourceStats ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT QZSource::CopyMetaDataToRegistry(IQZValues* pHeader)
{
    if (!m_pSourceStats || !m_pRegistry)
        return QZR_OK;
    const std::string name = NameOf(m_pRegistry, m_ulSourceStatsId);
    if (name.empty())
        return QZR_OK;
    const size_t dot = name.rfind('.');
    const std::string parent = dot == std::string::npos ? name : name.substr(0, dot);

    IQZValues* requestHeaders = nullptr;
    if (!m_pRequest || QZ_FAILED(m_pRequest->GetRequestHeaders(requestHeaders)) || !requestHeaders)
        return QZR_OK;

    char list[kTextSize];
    if (ReadCutText(requestHeaders, "AcceptMetaInfo", list))
        CopyListedProperties(m_pRegistry, m_pContext, list, name, pHeader);
    if (ReadCutText(requestHeaders, "AcceptServerMetaData", list)) {
        const std::string key = parent + ".ServerMetaData";
        if (!m_pRegistry->GetId(key.c_str()))
            m_pRegistry->AddComp(key.c_str());
        CopyListedProperties(m_pRegistry, m_pContext, list, key, pHeader);
    }
    requestHeaders->Release();
    return QZR_OK;
}
