// The registry entries, client identity and default preferences that the engine writes on
// its initialisation for the rest of the framework to read.
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/engine/client_engine.h"
#include "framework/engine/connection_bw_info.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_cipher.h"
#include "framework/runtime/qz_lang.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_uuid.h"

namespace {

constexpr uint32_t kDefaultBandwidth = 10485800;
constexpr size_t kClientGuidLength = 36;

struct DefaultPreference {
    const char* name;
    const char* text;
};

constexpr DefaultPreference kDefaultPreferences[] = {
    {"AutoTransport", "1"},
    {"SendStatistics", "1"},
    {"AttemptRTSPvMulticast", "1"},
    {"AttemptRTSPvUDP", "1"},
    {"AttemptRTSPvTCP", "1"},
    {"AttemptRTSPvHTTP", "1"},
    {"RTSPProxySupport", "0"},
    {"RTSPProxyHost", ""},
    {"RTSPProxyPort", "554"},
    {"AttemptQJAvMulticast", "1"},
    {"AttemptQJAvUDP", "1"},
    {"AttemptQJAvTCP", "1"},
    {"AttemptQJAvHTTP", "1"},
    {"QJAProxySupport", "0"},
    {"QJAProxyHost", ""},
    {"QJAProxyPort", "1090"},
    {"HTTPProxySupport", "0"},
    {"HTTPProxyHost", ""},
    {"HTTPProxyPort", "80"},
};

} // namespace

void QZClientEngine::WritePreference(const char* pszName, const char* pszText)
{
    if (!m_pPreferences || !m_pClassFactory)
        return;
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZBuffer, reinterpret_cast<void**>(&buffer), m_pClassFactory)) || !buffer)
        return;
    if (QZ_SUCCEEDED(buffer->Set(reinterpret_cast<const uint8_t*>(pszText), static_cast<uint32_t>(std::strlen(pszText) + 1))))
        m_pPreferences->WritePref(pszName, buffer);
    buffer->Release();
}

void QZClientEngine::AddRegistryTextIfAbsent(const char* pszName, const char* pszText)
{
    IQZBuffer* existing = nullptr;
    if (QZ_SUCCEEDED(m_pRegistry->GetStrByName(pszName, existing)) && existing) {
        existing->Release();
        return;
    }
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZBuffer, reinterpret_cast<void**>(&buffer), m_pClassFactory)) || !buffer)
        return;
    if (QZ_SUCCEEDED(buffer->Set(reinterpret_cast<const uint8_t*>(pszText), static_cast<uint32_t>(std::strlen(pszText) + 1))))
        m_pRegistry->AddStr(pszName, buffer);
    buffer->Release();
}

void QZClientEngine::InitializeRegistryDefaults()
{
    if (m_constructionResult != QZR_OK || !m_pContext || !m_pClassFactory)
        return;
    if (!m_pRegistry &&
        (QZ_FAILED(m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry))) || !m_pRegistry)) {
        m_pRegistry = nullptr;
        return;
    }
    char name[256];
    std::snprintf(name, sizeof name, "PlaybackEngine%p", static_cast<void*>(this));
    if (m_ulRegistryID == 0)
        m_ulRegistryID = m_pRegistry->AddComp(name);
    m_pRegistry->AddComp("ApplicationData");
    IQZStatistics* statistics = nullptr;
    if (m_pConnectionBWInfo &&
        QZ_SUCCEEDED(m_pConnectionBWInfo->QueryInterface(IID_IQZStatistics, reinterpret_cast<void**>(&statistics))) &&
        statistics) {
        statistics->InitializeStatistics(m_ulRegistryID);
        statistics->Release();
    }
    char langId[8];
    std::snprintf(langId, sizeof langId, "%hd", static_cast<short>(1033));
    const char* language = CQZLang::GetISO639(CQZLang::FindClosest(1033));
    AddRegistryTextIfAbsent("ApplicationData.RegionData", "0");
    AddRegistryTextIfAbsent("ApplicationData.UserAddress", "");
    AddRegistryTextIfAbsent("ApplicationData.Title", "");
    AddRegistryTextIfAbsent("ApplicationData.LangID", langId);
    AddRegistryTextIfAbsent("ApplicationData.Language", language ? language : "");
}

void QZClientEngine::InitializeClientIdentity()
{
    CQZString scrambled;
    if (QZ_SUCCEEDED(ReadPrefCSTRING(m_pPreferences, "Dizera", scrambled))) {
        std::unique_ptr<char[]> plain(DeCipher(scrambled));
        if (plain && std::strlen(plain.get()) == kClientGuidLength)
            return;
    }
    CQZuuid generator;
    tag_uuid_tt uuid{};
    CQZString text;
    if (QZ_FAILED(generator.GetUuid(&uuid)) || QZ_FAILED(CQZuuid::QZUuidToString(&uuid, &text)))
        return;
    std::unique_ptr<char[]> newScrambled(Cipher(text));
    if (newScrambled)
        WritePreference("Dizera", newScrambled.get());
}

void QZClientEngine::InitializeDefaultPreferences()
{
    for (const DefaultPreference& preference : kDefaultPreferences) {
        CQZString existing;
        if (QZ_FAILED(ReadPrefCSTRING(m_pPreferences, preference.name, existing)))
            WritePreference(preference.name, preference.text);
    }
}

void QZClientEngine::InitializeDataPath()
{
    if (!m_pPreferences)
        return;
    static constexpr const char kProductWord[] = "Mirovo";
    CQZString userPath;
    CQZString sdkPath;
    if (QZ_SUCCEEDED(ReadPrefCSTRING(m_pPreferences, "UserDataPath", userPath))) {
        const char* text = userPath;
        if (const char* word = std::strstr(text, kProductWord)) {
            sdkPath = CQZString(text, static_cast<int32_t>(word - text));
            sdkPath += "KaldorSDK";
            sdkPath += "/";
        }
    }
    WritePreference("UserSDKDataPath", sdkPath);
}

void QZClientEngine::InitializeBandwidth()
{
    uint32_t bandwidth = 0;
    if (QZ_FAILED(ReadPrefUINT32(m_pPreferences, "Bandwidth", bandwidth)) || bandwidth == 0) {
        char text[15];
        std::snprintf(text, sizeof text, "%u", kDefaultBandwidth);
        WritePreference("Bandwidth", text);
        bandwidth = kDefaultBandwidth;
    }
    uint32_t maxBandwidth = 0;
    ReadPrefUINT32(m_pPreferences, "MaxBandwidth", maxBandwidth);
    if (maxBandwidth < bandwidth) {
        const uint32_t newMax = maxBandwidth != 0 ? bandwidth : (bandwidth > kDefaultBandwidth ? bandwidth : kDefaultBandwidth);
        char text[15];
        std::snprintf(text, sizeof text, "%u", newMax);
        WritePreference("MaxBandwidth", text);
    }
}
