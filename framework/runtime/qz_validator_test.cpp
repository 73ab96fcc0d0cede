/*
 * Drives the validator through its public calls, with a class factory that serves a fake plug-in
 * query as the group enumerator. Protocol tests edit the factory's texts and call RefreshProtocols
 * before expecting a change. Metafile tests go through Request, which leaves the request in the
 * fixture, then Validate, then Header, which reads what the validator wrote into that request's
 * response headers.
 */
#include "framework/runtime/qz_validator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_file_system_group.h"
#include "framework/runtime/qz_plugin_group_interfaces.h"
#include "framework/runtime/qz_request.h"

namespace {

// The plug-in query of a group enumerator, answering "FileProtocol" texts for the file-system group.
class FakePluginQuery : public IQZPluginQuery {
public:
    // The texts are taken by value, so a query keeps the set it was created with; later edits of
    // the context's list reach only queries created afterwards.
    FakePluginQuery(IUnknown* pContext, std::vector<std::string> protocols)
        : m_pContext(pContext), m_protocols(std::move(protocols))
    {
    }
    virtual ~FakePluginQuery() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPluginQuery), QZ_QI_ENTRY(IQZPluginQuery)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetNumPluginsGivenGroup(const GUID& groupId, uint32_t& ulNumPlugins) override
    {
        ulNumPlugins = IsEqualGUID(groupId, IID_IQZFileSystemObject) ? static_cast<uint32_t>(m_protocols.size()) : 0;
        return QZR_OK;
    }
    QZRESULT GetPluginInfo(const GUID&, uint32_t ulIndex, IQZValues*& pValues) override
    {
        if (ulIndex >= m_protocols.size())
            return QZR_FAIL;
        CreateValuesCCF(pValues, m_pContext);
        SetCStringPropertyCCF(pValues, "FileProtocol", m_protocols[ulIndex].c_str(), m_pContext);
        return QZR_OK;
    }

private:
    IUnknown* m_pContext;
    std::vector<std::string> m_protocols;
};

// Hands out the fake query for the enumerator's id and leaves other ids to the factory it wraps.
// It is a member of the fixture, not a heap object, so its counts are constant and no Release
// destroys it.
class ValidatorContext : public IQZCommonClassFactory {
public:
    ValidatorContext() { m_pMini->AddRef(); }
    ~ValidatorContext() { m_pMini->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        if (!IsEqualGUID(clsid, IID_IQZPluginGroupEnumerator))
            return m_pMini->CreateInstance(clsid, ppObject);
        // Clearing this flag makes creation fail, which shows that the built-in protocols do not
        // depend on plug-ins.
        if (!m_bEnumerator) {
            *ppObject = nullptr;
            return QZR_NOINTERFACE;
        }
        auto* pQuery = new FakePluginQuery(this, m_protocols);
        pQuery->AddRef();
        *ppObject = static_cast<IUnknown*>(pQuery);
        return QZR_OK;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return m_pMini->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }

    std::vector<std::string> m_protocols{"http|chttp", "file|fileproxy|fd"};
    bool m_bEnumerator = true;

private:
    CQZMiniCCF* m_pMini = new CQZMiniCCF;
};

class ValidatorTest : public ::testing::Test {
protected:
    ValidatorTest() { m_pValidator->AddRef(); }
    ~ValidatorTest() override
    {
        // The validator was given the address of m_context. Members are destroyed only after this
        // body, so the context is still alive during this Release.
        m_pValidator->Release();
        if (m_pRequest)
            m_pRequest->Release();
    }

    // Passes the length explicitly, so embedded NULs reach the validator and no terminator is
    // counted. The caller owns the returned reference.
    IQZBuffer* Buffer(const std::string& text)
    {
        IQZBuffer* pBuffer = nullptr;
        EXPECT_EQ(Bufferize(pBuffer, &m_context, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size())),
                  QZR_OK);
        return pBuffer;
    }

    // A fresh request for the URL, with a "Content-Type" response header when given.
    IQZRequest* Request(const char* url, const char* contentType = nullptr)
    {
        // The fixture keeps one request at a time: a pointer returned earlier must not be used
        // after the next call.
        if (m_pRequest)
            m_pRequest->Release();
        auto* pRequest = new CQZRequest;
        pRequest->AddRef();
        pRequest->SetURL(url);
        if (contentType) {
            IQZValues* pHeaders = nullptr;
            CreateValuesCCF(pHeaders, &m_context);
            SetCStringPropertyCCF(pHeaders, "Content-Type", contentType, &m_context);
            pRequest->SetResponseHeaders(pHeaders);
            pHeaders->Release();
        }
        m_pRequest = pRequest;
        return pRequest;
    }

    QZRESULT Validate(IQZRequest* pRequest, const std::string& text)
    {
        IQZBuffer* pBuffer = Buffer(text);
        const QZRESULT res = m_pValidator->ValidateMetaFile(pRequest, pBuffer);
        pBuffer->Release();
        return res;
    }

    std::string Header(const char* name)
    {
        IQZValues* pHeaders = nullptr;
        m_pRequest->GetResponseHeaders(pHeaders);
        if (!pHeaders)
            return "<no headers>";
        std::string out = "<none>";
        uint32_t ulValue = 0;
        IQZBuffer* pBuffer = nullptr;
        if (QZ_SUCCEEDED(pHeaders->GetPropertyULONG32(name, ulValue))) {
            out = std::to_string(ulValue);
        } else if (QZ_SUCCEEDED(pHeaders->GetPropertyCString(name, pBuffer))) {
            out = reinterpret_cast<const char*>(pBuffer->GetBuffer());
            pBuffer->Release();
        }
        pHeaders->Release();
        return out;
    }

    ValidatorContext m_context;
    QZValidator* m_pValidator = new QZValidator(&m_context);
    IQZRequest* m_pRequest = nullptr;
};

TEST_F(ValidatorTest, ProtocolsFromTheBuiltInsAndTheFileSystems)
{
    // The expectations below split "a|b||c" into "a", "b" and "|c", so neither "c" nor the empty
    // name is accepted. Lookups ignore case, as "lice" against "LICE" shows.
    m_context.m_protocols.push_back("a|b||c");
    m_context.m_protocols.push_back("x|LICE");
    for (const char* name : {"RTSP", "Qjm", "lice", "http", "CHTTP", "fd", "a", "b", "|c", "x", "tqba"})
        EXPECT_EQ(m_pValidator->ValidateProtocol(name), 1) << name;
    for (const char* name : {"c", "", "mms", "ftp"})
        EXPECT_EQ(m_pValidator->ValidateProtocol(name), 0) << name;
    EXPECT_EQ(m_pValidator->ValidateProtocol(nullptr), 0);

    m_context.m_protocols = {};
    EXPECT_EQ(m_pValidator->ValidateProtocol("http"), 1) << "kept until refreshed";
    m_pValidator->RefreshProtocols();
    EXPECT_EQ(m_pValidator->ValidateProtocol("http"), 0);
    m_context.m_bEnumerator = false;
    m_pValidator->RefreshProtocols();
    EXPECT_EQ(m_pValidator->ValidateProtocol("rtsp"), 1);
}

TEST_F(ValidatorTest, TypedMetafiles)
{
    // In this typed metafile the 3.0 start marker changes which lines count: the bare URL is
    // refused, while the same URL behind "## " passes below. Both record the version, 3 << 28 =
    // 805306368.
    const std::string plain = "## .EWM_V3.0_START\nrtsp://h/a\n## .EWM_V3.0_END\n";
    EXPECT_EQ(Validate(Request("http://h/list", "audio/x-qj-auvela"), plain), QZR_INVALID_METAFILE);
    EXPECT_EQ(Header("PersistentVersion"), std::to_string(3u << 28));

    const std::string marked = "## .EWM_V3.0_START\r\n## rtsp://h/a\r\n## .EWM_V3.0_END";
    EXPECT_EQ(Validate(Request("http://h/list", "audio/x-qj-auvela"), marked), QZR_OK);
    EXPECT_EQ(Header("PersistentVersion"), std::to_string(3u << 28));

    // The type comes from the ".EWM" before the "?", and the ".mp3" in the query has no effect.
    // With no start marker the version is written as 0.
    EXPECT_EQ(Validate(Request("http://h/list.EWM?x=1.mp3"), "  http://h/a \n"), QZR_OK);
    EXPECT_EQ(Header("PersistentVersion"), "0");
    // "--stop--" ends the search, so the valid URL after it does not count.
    EXPECT_EQ(Validate(Request("http://h/list.kzm"), "--stop--\nhttp://h/a"), QZR_INVALID_METAFILE);
    // The 15 bytes are 4 letters, the NUL and a 10-character URL. This typed list is searched past
    // the NUL, unlike the untyped text in the next test.
    EXPECT_EQ(Validate(Request("http://h/list.kdm"), std::string("junk\0http://h/a", 15)), QZR_OK);
}

TEST_F(ValidatorTest, UntypedTextsAndMediaFiles)
{
    EXPECT_EQ(Validate(nullptr, "http://h/a\n"), QZR_OK);
    EXPECT_EQ(Validate(nullptr, "\n// comment\n# other\n  \t\n## .EWM_V2.0_START\nrtsp://h/a"), QZR_OK);
    EXPECT_EQ(Validate(Request("http://h/list"), "## .EWM_V2.0_START\nrtsp://h/a"), QZR_OK);
    EXPECT_EQ(Header("PersistentVersion"), std::to_string(2u << 28));
    // Untyped text is judged by its first line that is neither blank nor a comment; this one has
    // no colon, so the URL after it is not reached.
    EXPECT_EQ(Validate(nullptr, "no colon here\nhttp://h/a"), QZR_FAIL);
    EXPECT_EQ(Validate(nullptr, ":x"), QZR_FAIL);
    EXPECT_EQ(Validate(nullptr, ""), QZR_FAIL);
    EXPECT_EQ(Validate(nullptr, std::string("# c\0\nhttp://h/a", 15)), QZR_FAIL) << "the text ends at its NUL";
    EXPECT_EQ(m_pValidator->ValidateMetaFile(nullptr, nullptr), QZR_FAIL);
    // The buffer would pass as a list; the ".mp3+ra" name in the URL is what turns it away.
    EXPECT_EQ(Validate(Request("http://h/a.mp3+ra?x"), "http://h/a"), QZR_FAIL);

    // Although the result is QZR_FAIL, the leading bytes still set a Content-Type. This request
    // began with no response headers, so the validator has to supply them too.
    EXPECT_EQ(Validate(Request("http://h/a"), ".KDF and then anything"), QZR_FAIL);
    EXPECT_EQ(Header("Content-Type"), "audio/x-qj-auvela");
    EXPECT_EQ(Validate(Request("http://h/a", "video/kept"), "\xED\xAB\xEE\xDB"), QZR_FAIL);
    EXPECT_EQ(Header("Content-Type"), "video/kept");
    EXPECT_EQ(Validate(Request("http://h/a"), ".ew\xFD"), QZR_FAIL);
    EXPECT_EQ(Header("Content-Type"), "audio/x-qj-auvela");
}

TEST_F(ValidatorTest, RemoteMetafilesMayNotNameLocalFiles)
{
    for (const char* line : {"file:///etc/passwd", "FD://fileinput?FileDescriptor=0", "fileproxy:///x"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Validate(Request("http://h/list"), line), QZR_FAIL);
        // With no request there is no URL to show that the list is local, so local protocols are
        // refused.
        EXPECT_EQ(Validate(nullptr, line), QZR_FAIL);
        EXPECT_EQ(Validate(Request("http://h/list.ewm"), line), QZR_INVALID_METAFILE);
        EXPECT_EQ(Validate(Request("file:///home/list"), line), QZR_OK) << "a local list may name local files";
    }
}

TEST(UrlWrapperTest, IsNotOffered)
{
    // Starting from a non-empty string makes an unwanted write visible.
    CQZString out("kept");
    EXPECT_EQ(CQZUrlWrapper::Wrap("http://h/a", out, nullptr), QZR_OUTOFMEMORY);
    EXPECT_STREQ(out, "kept");
}

} // namespace
