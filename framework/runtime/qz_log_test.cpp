#include "framework/runtime/qz_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_string.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

// Formats every message as the framework's strings do and keeps it with its fields.
class FakeLogWriter : public IQZTInternalLogWriter {
public:
    // The arguments of one LogMessage call. The text is kept already formatted because a va_list
    // can't be used after the call that received it has returned.
    struct Line {
        std::string source;
        uint32_t level;
        uint32_t category;
        int32_t value;
        std::string text;
    };

    virtual ~FakeLogWriter() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTInternalLogWriter), QZ_QI_ENTRY(IQZTInternalLogWriter)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    bool IsEnabled() override { return m_bEnabled; }
    QZRESULT LogMessage(const char* pszSource, uint32_t ulLevel, uint32_t ulCategory, int32_t lValue,
                        const char* pszFormat, va_list args) override
    {
        // CQZString does the formatting because "l" means 32 bits in these formats: "one %lu" with
        // a 32-bit 1 must become "one 1", which the platform's own printf needn't manage where
        // long is wider.
        CQZString strText;
        strText.FormatV(pszFormat, args);
        m_lines.push_back({pszSource, ulLevel, ulCategory, lValue, static_cast<const char*>(strText)});
        // A test can choose this result to see whether the log call hands it back.
        return m_result;
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Line& line : m_lines)
            texts.push_back(line.text);
        return texts;
    }

    // When false, the writer stays installed but logging has to count as disabled.
    bool m_bEnabled = true;
    QZRESULT m_result = QZR_OK;
    std::vector<Line> m_lines;
};

// Holds a reference of its own to the writer, so the recorded lines can still be read after
// logging has let go of it.
class LogTest : public ::testing::Test {
protected:
    LogTest() { m_pWriter->AddRef(); }
    ~LogTest() override
    {
        // Takes the writer out of the process-wide state; otherwise the next test would start with
        // logging enabled. It comes before the fixture's own Release, which then drops the last
        // reference.
        QZDisableLogging(false);
        m_pWriter->Release();
    }
    // Skips the plug-in loading, so tests of the message format need no factory.
    void Install() { QZInstallLogWriter(m_pWriter); }

    FakeLogWriter* m_pWriter = new FakeLogWriter;
};

constexpr uint32_t kCore = QZLogFuncArea("CORE");

// Covers both ways of being off: no writer at all, then a writer that is installed but reports
// itself disabled.
TEST_F(LogTest, WithoutAWriterLogCallsReturnAtOnce)
{
    EXPECT_FALSE(QZLoggingEnabled());
    EXPECT_EQ(QZLog2(kCore, "%s", "ignored"), QZR_OK);
    // No context is installed here, so the call has nowhere to deliver the position and must
    // simply return.
    QZLog_Set_FileAndLine("file.cpp", 10);

    Install();
    m_pWriter->m_bEnabled = false;
    EXPECT_FALSE(QZLoggingEnabled());
    EXPECT_EQ(QZLog1(kCore, "ignored"), QZR_OK);
    auto* pHeader = new CQZHeader;
    pHeader->AddRef();
    // The header needs a property: an empty one writes nothing even with logging on, and the check
    // below would then prove nothing about the disabled writer.
    pHeader->SetPropertyULONG32("Bandwidth", 1);
    QZLogHeader(1, kCore, "hdr", pHeader);
    pHeader->Release();
    EXPECT_TRUE(m_pWriter->m_lines.empty());
}

TEST_F(LogTest, LevelsSourceCategoryAndResult)
{
    Install();
    EXPECT_TRUE(QZLoggingEnabled());
    // C, O, R and E are 0x43, 0x4F, 0x52 and 0x45, with the first letter in the highest byte.
    EXPECT_EQ(kCore, 0x434F5245u);
    // A failure from the writer must come back through QZLog1 unchanged; the default result is
    // restored before the remaining calls.
    m_pWriter->m_result = QZR_FAIL;
    EXPECT_EQ(QZLog1(kCore, "one %lu", 1u), QZR_FAIL);
    m_pWriter->m_result = QZR_OK;
    QZLog2(kCore, "two %s", "x");
    QZLog3(QZLogFuncArea("HTTP"), "three");
    QZLog4(kCore, "four");
    QZLogHdrProp(2, QZLogFuncArea("RTSP"), "hdr %d", -3);
    ASSERT_EQ(m_pWriter->m_lines.size(), 5u);
    // Levels are bits, so the third and fourth functions log 4 and 8. The last entry is the level
    // passed explicitly to QZLogHdrProp.
    const uint32_t levels[] = {1, 2, 4, 8, 2};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_pWriter->m_lines[i].level, levels[i]);
        EXPECT_EQ(m_pWriter->m_lines[i].source, "Tessolan");
        EXPECT_EQ(m_pWriter->m_lines[i].value, -1);
    }
    EXPECT_EQ(m_pWriter->m_lines[2].category, QZLogFuncArea("HTTP"));
    EXPECT_EQ(m_pWriter->Texts(), (std::vector<std::string>{"one 1", "two x", "three", "four", "hdr -3"}));
}

// Names are padded to the longest one in the header, so adding a longer name shifts the lines of
// the others too.
TEST_F(LogTest, HeaderDumpPadsNamesToTheLongest)
{
    Install();
    auto* pHeader = new CQZHeader;
    pHeader->AddRef();
    pHeader->SetPropertyULONG32("Bandwidth", 500);
    IQZBuffer* pTitle = nullptr;
    CQZBuffer::FromCharArray("Movie", &pTitle);
    pHeader->SetPropertyCString("Title", pTitle);
    // The header keeps its own reference, as the dump below still prints the title after this
    // release.
    pTitle->Release();
    QZLogHeader(2, kCore, "Response", pHeader);
    // "Bandwidth" has 9 characters and "Title" 5, so "Title" gets 4 spaces of padding before the
    // separating one.
    EXPECT_EQ(m_pWriter->Texts(),
              (std::vector<std::string>{"Dumping Response:", "\tBandwidth = 500", "\tTitle     = Movie"}));

    m_pWriter->m_lines.clear();
    auto* pData = new CQZBuffer;
    pData->AddRef();
    // Only the size matters, since a buffer property is shown by its length and not by its
    // content.
    pData->SetSize(42);
    pHeader->SetPropertyBuffer("OpaqueData", pData);
    pData->Release();
    QZLogHeader(2, kCore, "Response", pHeader);
    // "OpaqueData" raises the width to 10: "Bandwidth" now gets 1 space of padding and "Title" 5.
    EXPECT_EQ(m_pWriter->Texts(), (std::vector<std::string>{"Dumping Response:", "\tBandwidth  = 500",
                                                             "\tTitle      = Movie",
                                                             "\tOpaqueData = <Buffer of length 42>"}));
    pHeader->Release();
}

TEST_F(LogTest, PasswordValuesAreMasked)
{
    Install();
    auto* pHeader = new CQZHeader;
    pHeader->AddRef();
    // Both strings carry the same value, so masking has to depend on the property's name.
    for (const char* pszName : {"password", "User"}) {
        IQZBuffer* pValue = nullptr;
        CQZBuffer::FromCharArray("s3cret", &pValue);
        pHeader->SetPropertyCString(pszName, pValue);
        pValue->Release();
    }
    // An integer property with different capitals checks that masking covers numbers and ignores
    // case.
    pHeader->SetPropertyULONG32("PassWord", 1234);
    QZLogHeader(1, kCore, "URL", pHeader);
    const std::vector<std::string> texts = m_pWriter->Texts();
    // The title line, one integer and two strings. The integer is dumped before the strings, which
    // is why texts[1] below is the "PassWord" line.
    ASSERT_EQ(texts.size(), 4u);
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("1234"), std::string::npos) << text;
        // Matches the lower-case name only; "PassWord" has a capital W and is covered by the
        // search for its number and by the exact comparison below.
        if (text.find("assword") != std::string::npos) {
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        }
    }
    // Eight asterisks stand for a four-digit number, so the mask doesn't reveal the length of the
    // value.
    EXPECT_EQ(texts[1], "\tPassWord = ********");
    pHeader->Release();
}

TEST_F(LogTest, AnEmptyHeaderOrMissingPointersWriteNothing)
{
    Install();
    auto* pHeader = new CQZHeader;
    pHeader->AddRef();
    // With no properties even the title line is left out.
    QZLogHeader(1, kCore, "Empty", pHeader);
    QZLogHeader(1, kCore, nullptr, pHeader);
    QZLogHeader(1, kCore, "Null", nullptr);
    QZLogPacket(1, kCore, "Null", nullptr);
    pHeader->Release();
    EXPECT_TRUE(m_pWriter->m_lines.empty());
}

TEST_F(LogTest, PacketDumps)
{
    Install();
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->SetSize(100);
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    // Set takes the flags before the rule number, while the dump prints the rule first: 0x02 and 5
    // come out as asmRule=5,asmFlags=0x02.
    pPacket->Set(pBuffer, 1234, 2, 0x02, 5);
    QZLogPacket(1, kCore, "audio", pPacket);
    pPacket->Release();
    auto* pLost = new CQZPacket;
    pLost->AddRef();
    // Set without a buffer, because SetAsLost refuses a packet that holds one; the dump then shows
    // size=0.
    pLost->Set(nullptr, 1234, 2, 0x02, 5);
    ASSERT_EQ(pLost->SetAsLost(), QZR_OK);
    QZLogPacket(1, kCore, "lost", pLost);
    pLost->Release();

    auto* pRTPPacket = new CQZRTPPacket;
    pRTPPacket->AddRef();
    // The packet time is 40 and the RTP time 90000; two different values show that the dump
    // doesn't mix them up.
    pRTPPacket->SetRTP(pBuffer, 40, 90000, 1, 0x1F, 3);
    QZLogPacket(2, kCore, "video", pRTPPacket);
    pRTPPacket->Release();
    pBuffer->Release();

    EXPECT_EQ(m_pWriter->Texts(),
              (std::vector<std::string>{"Dumping audio: (time=1234,strm=2,asmRule=5,asmFlags=0x02,size=100)",
                                        "Dumping lost: (time=1234,strm=2,asmRule=5,asmFlags=0x02,size=0)",
                                        "Dumping video: (time=40,rtpTime=90000,strm=1,asmRule=3,asmFlags=0x1f,size=100)"}));
}

// The log plug-in as a module access object would find it.
class FakeLogSystem : public IQZTLogSystem, public IQZTLogSystemContext, public IQZPlugin {
public:
    virtual ~FakeLogSystem() { s_pLive = nullptr; }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Three bases each bring their own IUnknown, so the entry for it has to name one of them,
        // and Create casts through the same one.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTLogSystem), QZ_QI_ENTRY(IQZTLogSystem),
                                      QZ_QI_ENTRY(IQZTLogSystemContext), QZ_QI_ENTRY(IQZPlugin)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Close() override
    {
        m_bClosed = true;
        return QZR_OK;
    }
    QZRESULT SetFileAndLine(const char* pszFile, int32_t lLine) override
    {
        m_fileAndLine = std::string(pszFile) + ":" + std::to_string(lLine);
        return QZR_OK;
    }
    QZRESULT GetLogWriter(IUnknown** ppWriter) override
    {
        m_pWriter->AddRef();
        *ppWriter = static_cast<IQZTInternalLogWriter*>(m_pWriter);
        return QZR_OK;
    }
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        // Kept for comparison only, without taking a reference.
        m_pInitContext = pContext;
        return QZR_OK;
    }

    static QZRESULT Create(IUnknown** ppLogSystem)
    {
        // s_pLive lets the test reach an object that is made inside QZEnableLogging. It owns
        // nothing: the single reference taken here belongs to the caller.
        s_pLive = new FakeLogSystem;
        s_pLive->AddRef();
        *ppLogSystem = static_cast<IQZTLogSystem*>(s_pLive);
        return QZR_OK;
    }

    static inline FakeLogSystem* s_pLive = nullptr;
    // Static because Create takes no argument for it. It must be set before logging is enabled, as
    // GetLogWriter uses it without a null check.
    static inline FakeLogWriter* m_pWriter = nullptr;
    bool m_bClosed = false;
    std::string m_fileAndLine;
    IUnknown* m_pInitContext = nullptr;
};

// Its behaviour is set through statics since the factory makes the object while QZEnableLogging
// runs, out of the test's reach.
class FakeDllAccess : public IQZDllAccess {
public:
    virtual ~FakeDllAccess() { s_bReleased = true; }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZDllAccess), QZ_QI_ENTRY(IQZDllAccess)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Open(const char* pszName, uint32_t ulModuleType) override
    {
        // Name and module type are joined into one string, such as "log.bundle/1".
        s_opened.push_back(std::string(pszName) + "/" + std::to_string(ulModuleType));
        m_bOpen = s_bOpens;
        return m_bOpen ? QZR_OK : QZR_FAIL;
    }
    QZRESULT Close() override { return QZR_OK; }
    void* GetSymbol(const char* pszName) override
    {
        // The function is passed as an untyped pointer, so Create must keep the signature of
        // QZCreateLogSystemFunc, to which the pointer is meant to be converted back.
        return std::string(pszName) == "KDACreateLogSystem" ? reinterpret_cast<void*>(&FakeLogSystem::Create)
                                                             : nullptr;
    }
    bool IsOpen() override { return m_bOpen; }

    bool m_bOpen = false;
    static inline bool s_bOpens = false;
    static inline bool s_bReleased = false;
    static inline std::vector<std::string> s_opened;
};

// A class factory that also makes module access objects.
class FactoryWithDllAccess : public CQZMiniCCF {
public:
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        // Other classes still come from the base factory.
        if (!IsEqualGUID(clsid, IID_IQZDllAccess))
            return CQZMiniCCF::CreateInstance(clsid, ppObject);
        auto* pAccess = new FakeDllAccess;
        pAccess->AddRef();
        *ppObject = static_cast<IQZDllAccess*>(pAccess);
        return QZR_OK;
    }
};

TEST_F(LogTest, EnablingWithoutModuleAccessLeavesLoggingOff)
{
    auto* pFactory = new CQZMiniCCF;
    pFactory->AddRef();
    QZEnableLogging(pFactory);
    QZEnableLogging(nullptr);
    EXPECT_FALSE(QZLoggingEnabled());
    pFactory->Release();
}

TEST_F(LogTest, AModuleThatDoesNotOpenLeavesLoggingOff)
{
    FakeDllAccess::s_opened.clear();
    FakeDllAccess::s_bOpens = false;
    FakeDllAccess::s_bReleased = false;
    auto* pFactory = new FactoryWithDllAccess;
    pFactory->AddRef();
    QZEnableLogging(pFactory);
    EXPECT_EQ(FakeDllAccess::s_opened, std::vector<std::string>{"log.bundle/1"});
    // The access object must not stay behind after a failed Open, since an existing one would make
    // later calls to QZEnableLogging do nothing.
    EXPECT_TRUE(FakeDllAccess::s_bReleased);
    EXPECT_FALSE(QZLoggingEnabled());
    pFactory->Release();
}

TEST_F(LogTest, AnOpenedModuleSuppliesTheWriter)
{
    FakeDllAccess::s_opened.clear();
    FakeDllAccess::s_bOpens = true;
    FakeDllAccess::s_bReleased = false;
    FakeLogSystem::m_pWriter = m_pWriter;
    auto* pFactory = new FactoryWithDllAccess;
    pFactory->AddRef();
    QZEnableLogging(pFactory);
    QZEnableLogging(pFactory);  // an access object exists: nothing more
    EXPECT_EQ(FakeDllAccess::s_opened.size(), 1u);
    ASSERT_NE(FakeLogSystem::s_pLive, nullptr);
    FakeLogSystem* pLogSystem = FakeLogSystem::s_pLive;
    EXPECT_EQ(pLogSystem->m_pInitContext, static_cast<IUnknown*>(pFactory));
    EXPECT_TRUE(QZLoggingEnabled());
    QZLog_Set_FileAndLine("player.cpp", 42);
    EXPECT_EQ(pLogSystem->m_fileAndLine, "player.cpp:42");
    QZLog2(kCore, "through the plug-in");
    EXPECT_EQ(m_pWriter->Texts(), std::vector<std::string>{"through the plug-in"});

    // Keeps the log system alive through QZDisableLogging, so that m_bClosed can still be read.
    pLogSystem->AddRef();
    QZDisableLogging(true);
    EXPECT_TRUE(pLogSystem->m_bClosed);
    // A count of 0 shows that logging had given up every reference it held, as the context as well
    // as the log system.
    EXPECT_EQ(pLogSystem->Release(), 0u);
    EXPECT_TRUE(FakeDllAccess::s_bReleased);
    EXPECT_FALSE(QZLoggingEnabled());
    // 2 is the fixture's reference plus the one just added, so logging holds none.
    EXPECT_EQ(m_pWriter->AddRef(), 2u);
    m_pWriter->Release();
    // The fixture is about to release the writer, and the static must not go on pointing to it.
    FakeLogSystem::m_pWriter = nullptr;
    pFactory->Release();
}

}  // namespace
