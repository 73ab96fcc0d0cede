// The client sink's registry watch (the player's title and clip bandwidth), its error reports
// and its audio hooks.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/result_codes.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_guids.h"

void CQZClientSink::SetupPropWatch()
{
    m_pRegistry = QZQueryAs<IQZRegistry>(m_pPlayer, IID_IQZRegistry);
    auto* registryId = QZQueryAs<IQZRegistryID>(m_pPlayer, IID_IQZRegistryID);
    uint32_t playerId = 0;
    const bool haveId = registryId && QZ_SUCCEEDED(registryId->GetID(playerId));
    QZReleaseAndNull(registryId);
    if (!m_pRegistry || !haveId)
        return;
    const std::string playerName = RegistryName(m_pRegistry, playerId);
    if (playerName.empty() || QZ_FAILED(m_pRegistry->CreatePropWatch(m_pPropWatch)) || !m_pPropWatch)
        return;
    if (QZ_FAILED(m_pPropWatch->Init(this))) {
        QZReleaseAndNull(m_pPropWatch);
        return;
    }
    // The names are composed in full, however long the player's name is.
    m_ulTitleId = m_pRegistry->GetId((playerName + ".Title").c_str());
    if (m_ulTitleId)
        m_pPropWatch->SetWatchById(m_ulTitleId);
    m_ulClipBandwidthId = m_pRegistry->GetId((playerName + ".ClipBandwidth").c_str());
    if (m_ulClipBandwidthId)
        m_pPropWatch->SetWatchById(m_ulClipBandwidthId);
}

void CQZClientSink::TearDownPropWatch()
{
    if (m_pPropWatch) {
        if (m_ulTitleId)
            m_pPropWatch->ClearWatchById(m_ulTitleId);
        if (m_ulClipBandwidthId)
            m_pPropWatch->ClearWatchById(m_ulClipBandwidthId);
    }
    m_ulTitleId = 0;
    m_ulClipBandwidthId = 0;
    m_lClipBandwidth = 0;
    {
        std::lock_guard lock(m_textMutex);
        m_title.reset();
    }
    QZReleaseAndNull(m_pPropWatch);
    QZReleaseAndNull(m_pRegistry);
}

QZRESULT CQZClientSink::ModifiedProp(uint32_t ulId, _QZPropType, uint32_t)
{
    if (ulId != 0 && ulId == m_ulTitleId) {
        IQZBuffer* value = nullptr;
        if (!m_pRegistry || QZ_FAILED(m_pRegistry->GetStrById(ulId, value)) || !value)
            return QZR_OK;
        const std::string bytes(reinterpret_cast<const char*>(value->GetBuffer()), value->GetSize());
        value->Release();
        std::string title;
        {
            std::lock_guard lock(m_textMutex);
            if (m_title && *m_title == bytes)
                return QZR_OK;
            m_title = bytes;
            title = m_title->c_str();
        }
        if (m_pCallbacks->OnTitleChanged)
            m_pCallbacks->OnTitleChanged(m_pUserInfo, title.c_str());
        return QZR_OK;
    }
    if (ulId != 0 && ulId == m_ulClipBandwidthId) {
        int32_t bandwidth = 0;
        if (m_pRegistry && QZ_SUCCEEDED(m_pRegistry->GetIntById(ulId, bandwidth)) && bandwidth != m_lClipBandwidth) {
            m_lClipBandwidth = bandwidth;
            if (m_pCallbacks->OnEncodedBitrateChanged)
                m_pCallbacks->OnEncodedBitrateChanged(m_pUserInfo, bandwidth);
        }
        return QZR_OK;
    }
    return QZR_FAIL;
}

QZRESULT CQZClientSink::DeletedProp(uint32_t ulId, uint32_t)
{
    if (ulId != 0 && ulId == m_ulTitleId) {
        m_ulTitleId = 0;
        {
            std::lock_guard lock(m_textMutex);
            m_title.reset();
        }
        if (m_pPropWatch)
            m_pPropWatch->ClearWatchById(ulId);
        return QZR_OK;
    }
    if (ulId != 0 && ulId == m_ulClipBandwidthId) {
        m_ulClipBandwidthId = 0;
        m_lClipBandwidth = 0;
        if (m_pPropWatch)
            m_pPropWatch->ClearWatchById(ulId);
        return QZR_OK;
    }
    return QZR_FAIL;
}

QZRESULT CQZClientSink::ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode,
                                      const char* pszUserString, const char* pszMoreInfoURL)
{
    std::printf("CQZClientSink::ErrorOccurred - unSeverity = %u, ulQZCode = %lu, ulUserCode = %lu, pUserString = %s, "
                "pMoreInfoURL = %s\n",
                static_cast<unsigned>(unSeverity), static_cast<unsigned long>(ulCode),
                static_cast<unsigned long>(ulUserCode), pszUserString ? pszUserString : "(none)",
                pszMoreInfoURL ? pszMoreInfoURL : "(none)");
    if (unSeverity > 3)
        return QZR_OK;
    AnnounceTracksChanged();
    if (!m_pCallbacks->OnErrorOccurred)
        return QZR_OK;
    std::string text;
    bool haveText = false;
    if (auto* messages = QZQueryAs<IQZErrorMessages>(m_pPlayer, IID_IQZErrorMessages)) {
        if (IQZBuffer* buffer = messages->GetErrorText(ulCode)) {
            text = BufferTextView(buffer);
            haveText = true;
            buffer->Release();
        }
        messages->Release();
    }
    if (!haveText) {
        if (const char* name = QZErrorCodeToString(ulCode)) {
            text = name;
            haveText = true;
        }
    }
    m_pCallbacks->OnErrorOccurred(m_pUserInfo, ulCode, ulUserCode, haveText ? text.c_str() : nullptr,
                                  pszUserString, pszMoreInfoURL);
    return QZR_OK;
}

void CQZClientSink::HookAudio()
{
    if (m_bAudioHooked)
        return;
    auto* audioPlayer = QZQueryAs<IQZAudioPlayer>(m_pPlayer, IID_IQZAudioPlayer);
    if (!audioPlayer)
        return;
    if (auto* hooks = QZQueryAs<IQZAudioHookManager>(audioPlayer, IID_IQZAudioHookManager)) {
        m_bAudioHooked = QZ_SUCCEEDED(hooks->AddHook(this));
        m_bFinalHook = false;
        hooks->Release();
    } else if (auto* devices = QZQueryAs<IQZAudioDeviceManager>(audioPlayer, IID_IQZAudioDeviceManager)) {
        m_bAudioHooked = QZ_SUCCEEDED(devices->SetFinalHook(this));
        m_bFinalHook = true;
        devices->Release();
    }
    audioPlayer->Release();
}

void CQZClientSink::UnhookAudio()
{
    if (!m_bAudioHooked)
        return;
    auto* audioPlayer = QZQueryAs<IQZAudioPlayer>(m_pPlayer, IID_IQZAudioPlayer);
    if (!audioPlayer)
        return;
    if (!m_bFinalHook) {
        if (auto* hooks = QZQueryAs<IQZAudioHookManager>(audioPlayer, IID_IQZAudioHookManager)) {
            hooks->RemoveHook(this);
            hooks->Release();
        }
    } else if (auto* devices = QZQueryAs<IQZAudioDeviceManager>(audioPlayer, IID_IQZAudioDeviceManager)) {
        devices->RemoveFinalHook(this);
        devices->Release();
    }
    m_bAudioHooked = false;
    audioPlayer->Release();
}

bool CQZClientSink::FindAudioHook(const HookRecord& record, uint32_t* pulIndex) const
{
    auto isEqual = [](const void* pRecord, const void* pKey) {
        const auto* hook = static_cast<const HookRecord*>(pRecord);
        const auto* key = static_cast<const HookRecord*>(pKey);
        return hook->pCallbacks == key->pCallbacks && hook->pUserInfo == key->pUserInfo;
    };
    return m_pHooks && m_pHooks->FindRecord(&record, isEqual, 0, pulIndex, nullptr);
}

bool CQZClientSink::AddAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo)
{
    if (!pCallbacks)
        return false;
    std::lock_guard lock(m_hookMutex);
    const HookRecord record{pCallbacks, pUserInfo};
    if (FindAudioHook(record, nullptr))
        return true;
    if (!m_pHooks)
        m_pHooks = std::make_unique<CQZFlatArray>(sizeof(HookRecord));
    return m_pHooks->Push(&record);
}

bool CQZClientSink::RemoveAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo)
{
    std::lock_guard lock(m_hookMutex);
    uint32_t index = 0;
    return FindAudioHook({pCallbacks, pUserInfo}, &index) && m_pHooks->Remove(index);
}

QZRESULT CQZClientSink::OnInit(QZAudioFormat& format)
{
    std::lock_guard lock(m_hookMutex);
    HookRecord record{};
    for (uint32_t i = 0; m_pHooks && m_pHooks->GetAt(i, &record); ++i) {
        if (record.pCallbacks->OnInit)
            record.pCallbacks->OnInit(&format, record.pUserInfo);
    }
    return QZR_OK;
}

QZRESULT CQZClientSink::OnBuffer(QZAudioData* pAudioInData, QZAudioData* pAudioOutData)
{
    if (!pAudioInData || !pAudioInData->pData || !pAudioOutData)
        return QZR_OK;
    {
        std::lock_guard lock(m_hookMutex);
        HookRecord record{};
        for (uint32_t i = 0; m_pHooks && m_pHooks->GetAt(i, &record); ++i) {
            if (record.pCallbacks->OnBuffer)
                record.pCallbacks->OnBuffer(pAudioInData->pData->GetBuffer(), pAudioInData->pData->GetSize(),
                                            pAudioInData->ulAudioTime, pAudioInData->ulType,
                                            record.pUserInfo);
        }
    }
    QZReleaseAndNull(pAudioOutData->pData);
    pAudioOutData->pData = pAudioInData->pData;
    pAudioOutData->pData->AddRef();
    return QZR_OK;
}
