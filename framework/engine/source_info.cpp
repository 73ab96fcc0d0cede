// The source entry's parts the source base reads: marks, registration, clip-time updates,
// alternate URLs and renderer records.
#include "framework/engine/source_info.h"

#include "framework/engine/player_interfaces.h"
#include "framework/engine/qz_source.h"

SourceInfo::SourceInfo() : m_pRendererMap(new CQZMapLongToObj) {}

SourceInfo::~SourceInfo()
{
    ClearAltURLList();
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        QZReleaseAndNull(info->pendingStatus);
        delete info;
    }
    delete m_pRendererMap;
}

void SourceInfo::Register()
{
    m_ulState |= STATE_REGISTERED;
    ++m_ulRegisterCount;
}

void SourceInfo::UnRegister()
{
    m_ulState &= ~STATE_REGISTERED;
}

bool SourceInfo::IsRebufferDone() const
{
    if (!m_pSource || m_pSource->GetRebufferStatus() != 2)
        return true;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        if (!(static_cast<RendererInfo*>(*it)->secondFlags & RendererInfo::kEndTimeReached))
            return false;
    }
    return true;
}

void SourceInfo::UpdateDelay(uint32_t ulDelay)
{
    m_ulDelay = ulDelay;
}

void SourceInfo::UpdateDuration(uint32_t ulDuration)
{
    m_ulLongestStreamDuration = ulDuration;
    m_ulDurationOverride = ulDuration;
    if (m_pPeer)
        m_pPeer->m_ulDurationOverride = ulDuration;
}

void SourceInfo::AddToAltURLList(IQZBuffer* pURL, uint32_t ulType)
{
    if (!pURL)
        return;
    pURL->AddRef();
    m_altURLs.push_back({pURL, ulType});
}

QZRESULT SourceInfo::GetAltURL(IQZBuffer*& pURL, uint32_t& ulType)
{
    pURL = nullptr;
    if (m_altURLs.empty())
        return QZR_FAIL;
    pURL = m_altURLs.front().pURL;
    ulType = m_altURLs.front().ulType;
    m_altURLs.erase(m_altURLs.begin());
    return QZR_OK;
}

void SourceInfo::ClearAltURLList()
{
    for (AltURL& alt : m_altURLs)
        alt.pURL->Release();
    m_altURLs.clear();
}

RendererInfo* SourceInfo::AddRendererInfo(uint16_t unStreamNumber)
{
    void* existing = nullptr;
    if (m_pRendererMap->Lookup(unStreamNumber, existing))
        return static_cast<RendererInfo*>(existing);
    auto* info = new RendererInfo;
    m_pRendererMap->SetAt(unStreamNumber, info);
    return info;
}
