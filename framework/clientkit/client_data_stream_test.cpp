#include "framework/clientkit/client_data_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_validator.h"
#include "tests/support/clientkit/fake_memory_file_system.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using clientkit_test::FakeMemoryFileSystem;
using mirovo::testing::FakePlugin2Handler;

// An engine that answers the plug-in handler (when given) and a validator answering a set code.
class DataStreamFakeEngine final : public IQZValidator {
public:
    virtual ~DataStreamFakeEngine()
    {
        if (handler)
            static_cast<IQZPlugin2Handler*>(handler)->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(static_cast<IQZValidator*>(this))},
            {&IID_IQZValidator, static_cast<IQZValidator*>(this)},
            {&IID_IQZPlugin2Handler, static_cast<IQZPlugin2Handler*>(handler)},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    int32_t ValidateProtocol(const char*) override { return 1; }
    QZRESULT ValidateMetaFile(IQZRequest*, IQZBuffer*) override { return validatorAnswer; }

    FakePlugin2Handler* handler = nullptr;
    QZRESULT validatorAnswer = QZR_FAIL;
};

class DataStreamFakeOwner final : public CQZClientDataStreamOwner {
public:
    QZRESULT GetQZPlayer(IUnknown*& pPlayer) override
    {
        pPlayer = factory;
        factory->AddRef();
        return QZR_OK;
    }
    QZRESULT GetQZClientEngine(IUnknown*& pEngine) override
    {
        pEngine = static_cast<IQZValidator*>(engine);
        engine->AddRef();
        return QZR_OK;
    }
    QZRESULT OpenRequest(IQZRequest* pRequest) override
    {
        const char* url = nullptr;
        pRequest->GetURL(url);
        log.push_back(std::string("open ") + url);
        return QZR_OK;
    }
    QZRESULT Play() override
    {
        log.push_back("play");
        return QZR_OK;
    }

    QZCommonClassFactory* factory = new QZCommonClassFactory(nullptr);
    DataStreamFakeEngine* engine = new DataStreamFakeEngine;
    std::vector<std::string> log;
};

class ClientDataStreamTest : public ::testing::Test {
protected:
    ClientDataStreamTest()
    {
        owner.factory->AddRef();
        owner.engine->AddRef();
        fileSystem->AddRef();
    }
    ~ClientDataStreamTest() override
    {
        owner.engine->Release();
        owner.factory->Close();
        owner.factory->Release();
        fileSystem->Release();
    }
    // The engine answers a plug-in handler whose "mem" plug-in is the fake file system.
    void OfferMemoryFileSystem()
    {
        auto* handler = new FakePlugin2Handler;
        static_cast<IQZPlugin2Handler*>(handler)->AddRef();
        handler->AddPlugin({{"FileProtocol", "mem"}}, [this] {
            fileSystem->AddRef();
            return static_cast<IUnknown*>(static_cast<IQZMemoryFileSystem*>(fileSystem));
        });
        owner.engine->handler = handler;
    }
    static std::vector<uint8_t> Bytes(size_t count, uint8_t value = 'x') { return std::vector<uint8_t>(count, value); }
    std::string MimeType(CQZClientDataStream& stream)
    {
        IQZBuffer* mime = nullptr;
        std::string text = "(none)";
        if (QZ_SUCCEEDED(stream.GetClientRequest()->GetMimeType(&mime)) && mime)
            text = std::string(reinterpret_cast<const char*>(mime->GetBuffer()), mime->GetSize() ? mime->GetSize() - 1 : 0);
        QZReleaseAndNull(mime);
        return text;
    }

    DataStreamFakeOwner owner;
    FakeMemoryFileSystem* fileSystem = new FakeMemoryFileSystem;
};

TEST_F(ClientDataStreamTest, SwitchesPastTheLimitOfItsType)
{
    OfferMemoryFileSystem();
    struct Case {
        const char* mime;
        uint32_t limit;
    };
    for (const Case& c : {Case{"text/html", 65536}, Case{"video/x-kaldor", 8192}}) {
        fileSystem->log.clear();
        fileSystem->written.clear();
        owner.log.clear();
        CQZClientDataStream stream(&owner, "clip", c.mime, 100000, true);
        const auto first = Bytes(c.limit - 1);
        ASSERT_EQ(stream.WriteData(static_cast<uint32_t>(first.size()), first.data()), QZR_OK);
        ASSERT_EQ(stream.WriteData(1, first.data()), QZR_OK);
        EXPECT_FALSE(stream.HasSwitched()) << c.mime;
        ASSERT_EQ(stream.WriteData(1, first.data()), QZR_OK);
        EXPECT_TRUE(stream.HasSwitched()) << c.mime;
        EXPECT_EQ(fileSystem->log, (std::vector<std::string>{"add", "write " + std::to_string(c.limit), "write 1"}));
        EXPECT_EQ(owner.log, (std::vector<std::string>{"open mem://clip", "play"}));
        EXPECT_EQ(fileSystem->url, "mem://clip");
        EXPECT_EQ(fileSystem->expectedSize, 100000u);
        EXPECT_EQ(fileSystem->initContext, static_cast<IUnknown*>(static_cast<IQZValidator*>(owner.engine)));
        // An HTML stream that grows past its limit is no longer taken for a page.
        EXPECT_FALSE(stream.IsHTML());
        ASSERT_EQ(stream.WriteData(2, first.data()), QZR_OK);
        EXPECT_EQ(fileSystem->written.size(), c.limit + 3);
    }
}

TEST_F(ClientDataStreamTest, ClosingAnHTMLPageLabelsItAndFinishesBeforeOpening)
{
    OfferMemoryFileSystem();
    CQZClientDataStream stream(&owner, "page", nullptr, 0, false);
    const std::string page = "<!DOCTYPE html><html><body>hi</body></html>";
    ASSERT_EQ(stream.WriteData(static_cast<uint32_t>(page.size()), reinterpret_cast<const uint8_t*>(page.data())),
              QZR_OK);
    ASSERT_EQ(stream.CloseData(), QZR_OK);
    EXPECT_EQ(MimeType(stream), "text/html");
    EXPECT_EQ(fileSystem->mimeType, "text/html");
    EXPECT_EQ(fileSystem->log,
              (std::vector<std::string>{"add", "write " + std::to_string(page.size()), "finish"}));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"open mem://page"}));
}

TEST_F(ClientDataStreamTest, TheValidatorDecidesOtherBytes)
{
    OfferMemoryFileSystem();
    struct Case {
        QZRESULT validatorAnswer;
        QZRESULT closeResult;
    };
    for (const Case& c : {Case{QZR_INVALID_METAFILE, QZR_FAIL}, Case{QZR_FAIL, QZR_OK}, Case{QZR_OK, QZR_OK}}) {
        owner.engine->validatorAnswer = c.validatorAnswer;
        CQZClientDataStream stream(&owner, "list", "audio/x-list", 0, false);
        const auto bytes = Bytes(10);
        ASSERT_EQ(stream.WriteData(10, bytes.data()), QZR_OK);
        EXPECT_EQ(stream.CloseData(), c.closeResult) << std::hex << c.validatorAnswer;
    }
    CQZClientDataStream empty(&owner, "none", nullptr, 0, false);
    EXPECT_EQ(empty.CloseData(), QZR_FAIL);
}

TEST_F(ClientDataStreamTest, WithoutAHandlerEverySwitchFails)
{
    CQZClientDataStream stream(&owner, "clip", "video/x-kaldor", 0, true);
    const auto bytes = Bytes(CQZClientDataStream::kSwitchLimit + 1);
    EXPECT_EQ(stream.WriteData(static_cast<uint32_t>(bytes.size()), bytes.data()), QZR_NOINTERFACE);
    EXPECT_FALSE(stream.HasSwitched());
    EXPECT_TRUE(owner.log.empty());

    CQZClientDataStream page(&owner, "page", "text/html", 0, false);
    const std::string html = "<html></html>";
    page.WriteData(static_cast<uint32_t>(html.size()), reinterpret_cast<const uint8_t*>(html.data()));
    EXPECT_EQ(page.CloseData(), QZR_NOINTERFACE);
}

TEST_F(ClientDataStreamTest, AFailedAddDropsTheFileSystem)
{
    OfferMemoryFileSystem();
    fileSystem->addResult = QZR_OUTOFMEMORY;
    CQZClientDataStream stream(&owner, "clip", "video/x-kaldor", 0, true);
    const auto bytes = Bytes(CQZClientDataStream::kSwitchLimit + 1);
    EXPECT_EQ(stream.WriteData(static_cast<uint32_t>(bytes.size()), bytes.data()), QZR_OUTOFMEMORY);
    EXPECT_FALSE(stream.HasSwitched());
    EXPECT_TRUE(owner.log.empty());
}

}  // namespace
