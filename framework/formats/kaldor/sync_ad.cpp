/*
 * Turns a schedule text into a list of ads sorted by start and logs when playback enters and
 * leaves them. The header fills the list; each time sync then stores the time, picks a current ad
 * if there is none, and ends the current one once its end is reached. One pointer into the list
 * marks the current ad, so overlapping ads are logged one after another. A seek closes the open ad
 * and leaves the next choice to the following sync.
 */
#include "framework/formats/kaldor/sync_ad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

std::list<AdInfo> SyncParseAdSchedule(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" ,\n", at);
        if (at == std::string::npos)
            break;
        const size_t end = text.find_first_of(" ,\n", at);
        tokens.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // After the last token end is npos; the next search from there finds nothing, which ends
        // the loop.
        at = end;
    }
    std::list<AdInfo> ads;
    // Five tokens give one ad, since 3 + 2 < 5 fails; adding to i instead of subtracting from the
    // size avoids an unsigned wrap on short lists.
    for (size_t i = 0; i + 2 < tokens.size(); i += 3) {
        AdInfo ad;
        ad.ulStart = uint32_t(strtol(tokens[i].c_str(), nullptr, 10));
        // The sum wraps at 32 bits: a start of -5 is stored as 4294967291, and a duration of 10
        // then gives the end 5. An ad whose end is not after its start can't become current.
        ad.ulEnd = ad.ulStart + uint32_t(strtol(tokens[i + 1].c_str(), nullptr, 10));
        ad.name = tokens[i + 2];
        ads.push_back(ad);
    }
    return ads;
}

CSyncAd::CSyncAd(SyncRenderer* pRenderer) : CSync(pRenderer)
{
    if (IQZStreamSource* pSource = SyncStreamSource(m_pRenderer->Stream())) {
        void* p = nullptr;
        if (QZ_SUCCEEDED(pSource->QueryInterface(IID_IQZInfoLogger, &p)))
            m_pInfoLogger = static_cast<IQZInfoLogger*>(p);
        pSource->Release();
    }
}

CSyncAd::~CSyncAd()
{
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pInfoLogger);
}

QZRESULT CSyncAd::OnHeader(IQZValues* pHeader)
{
    IQZBuffer* pSchedule = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyBuffer("OpaqueData", pSchedule)) || !pSchedule)
        return QZR_OK;
    const char* p = reinterpret_cast<const char*>(pSchedule->GetBuffer());
    // The size bounds the text in case the buffer has no terminating zero, and the copy is made
    // before the buffer is released.
    const std::string text(p ? p : "", p ? strnlen(p, pSchedule->GetSize()) : 0);
    pSchedule->Release();
    for (const AdInfo& ad : SyncParseAdSchedule(text))
        InsertAd(ad);
    return QZR_OK;
}

QZRESULT CSyncAd::InsertAd(const AdInfo& ad)
{
    auto it = m_ads.begin();
    while (it != m_ads.end() && it->ulStart <= ad.ulStart)
        ++it;
    m_ads.insert(it, ad);
    return QZR_OK;
}

void CSyncAd::LogInfo(const char* pszType, const std::string& text)
{
    if (m_pInfoLogger)
        m_pInfoLogger->LogInformation(pszType, text.c_str());
}

void CSyncAd::CheckCurrentAd()
{
    for (const AdInfo& ad : m_ads) {
        if (ad.ulStart <= m_ulNow && m_ulNow < ad.ulEnd) {
            // Inserting into a std::list leaves its elements in place, so this pointer survives
            // later InsertAd calls.
            m_pCurrent = &ad;
            LogInfo("ADSTART", ad.name);
            return;
        }
    }
}

void CSyncAd::SendAdEndInfo()
{
    // The scheduled duration, also for an ad left early or entered late.
    char duration[16];
    snprintf(duration, sizeof duration, "%lu", static_cast<unsigned long>(m_pCurrent->ulEnd - m_pCurrent->ulStart));
    LogInfo("ADEND", m_pCurrent->name + "," + duration);
}

QZRESULT CSyncAd::OnTimeSync(uint32_t ulTime)
{
    m_ulNow = ulTime;
    if (!m_pCurrent)
        CheckCurrentAd();
    if (!m_pCurrent)
        return QZR_OK;
    if (m_pCurrent->ulEnd <= ulTime) {
        SendAdEndInfo();
        m_pCurrent = nullptr;
        // The end is exclusive, so the ad just closed can't be picked again, while one that starts
        // at this very time begins in the same sync.
        CheckCurrentAd();
    }
    return QZR_OK;
}

QZRESULT CSyncAd::OnPreSeek(uint32_t, uint32_t)
{
    m_bSeeking = true;
    return QZR_OK;
}

QZRESULT CSyncAd::OnPostSeek(uint32_t, uint32_t)
{
    m_bSeeking = false;
    if (m_pCurrent) {
        SendAdEndInfo();
        // m_ulNow still holds the time of the last sync here, so a new ad can only be chosen at
        // the next OnTimeSync.
        m_pCurrent = nullptr;
    }
    return QZR_OK;
}

QZRESULT CSyncAd::InitializeStatistics(uint32_t ulRegistryId)
{
    IUnknown* pContext = nullptr;
    if (QZ_FAILED(m_pRenderer->GetContext(pContext)) || !pContext)
        return QZR_OK;
    QZReleaseAndNull(m_pRegistry);
    void* p = nullptr;
    if (QZ_SUCCEEDED(static_cast<IQZPlugin*>(m_pRenderer)->QueryInterface(IID_IQZRegistry, &p)))
        m_pRegistry = static_cast<IQZRegistry*>(p);
    IQZBuffer* pName = nullptr;
    if (m_pRegistry && QZ_SUCCEEDED(m_pRegistry->GetPropName(ulRegistryId, pName)) && pName) {
        char name[256];
        snprintf(name, sizeof name, "%.*s.name", int(strnlen(reinterpret_cast<const char*>(pName->GetBuffer()), pName->GetSize())),
                 reinterpret_cast<const char*>(pName->GetBuffer()));
        IQZBuffer* pValue = nullptr;
        if (QZ_SUCCEEDED(CreateStringBufferCCF(pValue, "Ad logger", pContext)) && pValue) {
            m_pRegistry->AddStr(name, pValue);
            pValue->Release();
        }
        pName->Release();
    }
    pContext->Release();
    return QZR_OK;
}
