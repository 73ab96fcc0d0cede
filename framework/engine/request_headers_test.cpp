// The request headers of every source request, on the stand-in media platform's class factory,
// preferences and registry.
#include "framework/engine/request_headers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/platform_version.h"
#include "framework/runtime/qz_cipher.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using engine_test::FakeMediaPlatform;

constexpr const char* kGuid = "6B29FC40-CA47-1067-B31D-00DD010662DA";

// Fails buffer creation once the given number of buffers was made.
class BufferLimitedFactory final : public IQZCommonClassFactory {
public:
    BufferLimitedFactory(IQZCommonClassFactory* pInner, int buffersAllowed) : m_pInner(pInner), m_left(buffersAllowed) {}
    virtual ~BufferLimitedFactory() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        if (IsEqualGUID(clsid, IID_IQZBuffer) && m_left-- <= 0) {
            *ppObject = nullptr;
            return QZR_OUTOFMEMORY;
        }
        return m_pInner->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override
    {
        return m_pInner->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
    }

private:
    IQZCommonClassFactory* m_pInner;
    int m_left;
};

class SetRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pPlatform = FakeMediaPlatform::Make();
        m_pPlatform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
        m_pPlatform->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPrefs));
        m_pPlatform->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry));
        m_pPlatform->Preferences()->SetText("Bandwidth", "56000");
        SetRegistryText("ApplicationData.Vovezo", "client-7");
        SetRegistryText("ApplicationData.RegionData", "12");
        SetRegistryText("ApplicationData.Language", "en-US");
    }
    void TearDown() override
    {
        QZReleaseAndNull(m_pRequest);
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pPrefs);
        QZReleaseAndNull(m_pRegistry);
        m_pPlatform->Close();
        m_pPlatform->Release();
    }

    void SetRegistryText(const char* pszName, const char* pszText)
    {
        IQZBuffer* buffer = nullptr;
        ASSERT_EQ(CreateStringBufferCCF(buffer, pszText, m_pPlatform), QZR_OK);
        m_pRegistry->AddStr(pszName, buffer);
        buffer->Release();
    }

    void StoreClientGuid(const char* pszGuid)
    {
        std::unique_ptr<char[]> scrambled(Cipher(pszGuid));
        m_pPlatform->Preferences()->SetText("Dizera", scrambled.get());
    }

    IQZValues* ExtraHeaders(const char* pszName, const char* pszText)
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, m_pPlatform);
        SetCStringPropertyCCF(values, pszName, pszText, m_pPlatform);
        return values;
    }

    // The text header, "<none>" when absent.
    std::string Header(const char* pszName)
    {
        IQZValues* headers = nullptr;
        m_pRequest->GetRequestHeaders(headers);
        if (!headers)
            return "<no headers>";
        IQZBuffer* buffer = nullptr;
        std::string text = "<none>";
        if (QZ_SUCCEEDED(headers->GetPropertyCString(pszName, buffer)) && buffer)
            text = reinterpret_cast<const char*>(buffer->GetBuffer());
        QZReleaseAndNull(buffer);
        headers->Release();
        return text;
    }
    uint32_t AltFlag()
    {
        IQZValues* headers = nullptr;
        m_pRequest->GetRequestHeaders(headers);
        uint32_t flag = 99;
        headers->GetPropertyULONG32("IsAltURL", flag);
        headers->Release();
        return flag;
    }

    FakeMediaPlatform* m_pPlatform = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZPreferences* m_pPrefs = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    IQZRequest* m_pRequest = nullptr;
};

TEST_F(SetRequestTest, MakesTheRequestWithEveryDefaultHeader)
{
    ASSERT_EQ(SetRequest("http://127.0.0.1/a.kdr", true, m_pPrefs, m_pRegistry, nullptr, m_pFactory, m_pRequest), QZR_OK);
    ASSERT_NE(m_pRequest, nullptr);
    const char* url = nullptr;
    m_pRequest->GetURL(url);
    EXPECT_STREQ(url, "http://127.0.0.1/a.kdr");
    EXPECT_EQ(AltFlag(), 1u);
    EXPECT_EQ(Header("Bandwidth"), "56000");
    EXPECT_EQ(Header("Language"), "en-US");
    EXPECT_EQ(Header("RegionData"), "12");
    EXPECT_EQ(Header("ClientID"), "client-7");
    EXPECT_EQ(Header("GUID"), QZ_ZERO_GUID_TEXT);
    EXPECT_EQ(Header("SupportsMaximumASMBandwidth"), "1");
}

TEST_F(SetRequestTest, TheClientGuidTravelsOnlyWhenAllowed)
{
    struct Case {
        const char* allowAuthId;  // null: preference missing
        const char* storedGuid;   // null: none stored
        bool withPreferences;
        const char* expected;
    };
    const Case cases[] = {
        {"1", kGuid, true, kGuid},
        {"0", kGuid, true, QZ_ZERO_GUID_TEXT},
        {nullptr, kGuid, true, QZ_ZERO_GUID_TEXT},
        {"1", nullptr, true, QZ_ZERO_GUID_TEXT},
        {"1", kGuid, false, QZ_ZERO_GUID_TEXT},
    };
    for (const Case& c : cases) {
        m_pPlatform->Preferences()->m_values.erase("AllowAuthID");
        m_pPlatform->Preferences()->m_values.erase("Dizera");
        if (c.allowAuthId)
            m_pPlatform->Preferences()->SetText("AllowAuthID", c.allowAuthId);
        if (c.storedGuid)
            StoreClientGuid(c.storedGuid);
        QZReleaseAndNull(m_pRequest);
        ASSERT_EQ(SetRequest("file:///tmp/x", false, c.withPreferences ? m_pPrefs : nullptr, m_pRegistry, nullptr,
                             m_pFactory, m_pRequest),
                  QZR_OK);
        EXPECT_EQ(Header("GUID"), c.expected) << (c.allowAuthId ? c.allowAuthId : "missing") << " " << c.withPreferences;
        EXPECT_EQ(AltFlag(), 0u);
    }
}

TEST_F(SetRequestTest, PresentHeadersAreKeptAndExtraHeadersReplaceThem)
{
    IQZValues* existing = ExtraHeaders("Bandwidth", "1234");
    ASSERT_EQ(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&m_pRequest), m_pFactory), QZR_OK);
    m_pRequest->SetRequestHeaders(existing);
    existing->Release();
    ASSERT_EQ(SetRequest("http://127.0.0.1/", false, m_pPrefs, m_pRegistry, nullptr, m_pFactory, m_pRequest), QZR_OK);
    EXPECT_EQ(Header("Bandwidth"), "1234");
    EXPECT_EQ(Header("ClientID"), "client-7");

    IQZValues* extra = ExtraHeaders("Bandwidth", "777");
    SetCStringPropertyCCF(extra, "Cookie", "a=b", m_pPlatform);
    ASSERT_EQ(SetRequest("http://127.0.0.1/", false, m_pPrefs, m_pRegistry, extra, m_pFactory, m_pRequest), QZR_OK);
    extra->Release();
    EXPECT_EQ(Header("Bandwidth"), "777");
    EXPECT_EQ(Header("Cookie"), "a=b");
}

TEST_F(SetRequestTest, WithoutRegistryTheClientIdIsTheVersionEncodedName)
{
    ASSERT_EQ(SetRequest("http://127.0.0.1/", false, m_pPrefs, nullptr, nullptr, m_pFactory, m_pRequest), QZR_OK);
    _QZVERSIONINFO version{};
    QZGetWinVer(&version);
    const std::string expected = QZGetVerEncodedName(&version, "rovo32", "10.0.0.19915", "EN", "TQ01");
    EXPECT_EQ(Header("ClientID"), expected);
    EXPECT_NE(expected.find("rovo32"), std::string::npos);
    EXPECT_EQ(Header("Language"), "<none>");
    EXPECT_EQ(Header("RegionData"), "<none>");
}

TEST_F(SetRequestTest, WithoutBandwidthTextNoBandwidthHeader)
{
    m_pPlatform->Preferences()->SetText("Bandwidth", "");
    ASSERT_EQ(SetRequest("http://127.0.0.1/", false, m_pPrefs, m_pRegistry, nullptr, m_pFactory, m_pRequest), QZR_OK);
    EXPECT_EQ(Header("Bandwidth"), "<none>");
}

TEST_F(SetRequestTest, FailuresOfTheFactory)
{
    EXPECT_EQ(SetRequest("http://127.0.0.1/", false, m_pPrefs, m_pRegistry, nullptr, nullptr, m_pRequest), QZR_FAIL);
    EXPECT_EQ(m_pRequest, nullptr);

    // Two header buffers can be made: IsAltURL, Bandwidth and Language are set, then it stops.
    auto* limited = new BufferLimitedFactory(m_pFactory, 2);
    limited->AddRef();
    EXPECT_EQ(SetRequest("http://127.0.0.1/", true, m_pPrefs, m_pRegistry, nullptr, limited, m_pRequest),
              QZR_OUTOFMEMORY);
    ASSERT_NE(m_pRequest, nullptr);
    EXPECT_EQ(AltFlag(), 1u);
    EXPECT_EQ(Header("Bandwidth"), "56000");
    EXPECT_EQ(Header("Language"), "en-US");
    EXPECT_EQ(Header("RegionData"), "<none>");
    EXPECT_EQ(Header("SupportsMaximumASMBandwidth"), "<none>");
    limited->Release();
}

} // namespace
