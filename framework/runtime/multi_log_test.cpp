#include "framework/runtime/multi_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_error_messages_interface.h"

namespace {

// The engine's error reporting as MultiLog meets it: Report accepted and recorded; the
// preferences optional.
class FakeErrorReporting : public IQZErrorMessages {
public:
    // Holds the arguments of one Report call. The text is copied because MultiLog's string ends
    // with the call; of the URL only its presence is kept.
    struct Report_ {
        uint8_t severity;
        QZRESULT code;
        uint32_t userCode;
        std::string text;
        bool hasUrl;
    };

    virtual ~FakeErrorReporting() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Off by default, so a test can show what happens when the object has no preferences to
        // offer.
        if (IsEqualGUID(iid, IID_IQZPreferences) && m_bOffersPreferences)
            return m_prefs.QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override
    {
        m_reports.push_back({unSeverity, ulCode, ulUserCode, pszUserString, pszMoreInfoURL != nullptr});
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }

    FakePreferences m_prefs;  // lives as long as this object; its count is not used
    bool m_bOffersPreferences = false;
    std::vector<Report_> m_reports;
};

// Turns plain arguments into the va_list MultiLog takes. It passes 27 as the user code, which a
// test looks for, and leaves the second flag clear.
void Log(bool bToFile, bool bReport, const char* pszPath, IUnknown* pReporting, const char* pszPref,
         const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    MultiLog(bToFile, false, bReport, pszPath, pReporting, 27, pszPref, pszFormat, args);
    va_end(args);
}

class MultiLogTest : public ::testing::Test {
protected:
    MultiLogTest()
    {
        m_pReporting->AddRef();
        // An extra reference on the member, so that MultiLog's query and release never bring its
        // count down to zero.
        m_pReporting->m_prefs.AddRef();
        // Must be a writable array, because mkdtemp replaces the X characters in place with a
        // unique name.
        char szDir[] = "/tmp/multilogXXXXXX";
        m_dir = mkdtemp(szDir);
        m_path = m_dir + "/events.log";
    }
    ~MultiLogTest() override
    {
        // The file goes first, since rmdir removes only empty directories. Tests that write no
        // file just make this call fail without effect.
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
        m_pReporting->Release();
    }
    std::string FileText() const
    {
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Needs at least one recorded report, as back() on an empty vector is undefined.
    std::string LastReport() const { return m_pReporting->m_reports.back().text; }

    FakeErrorReporting* m_pReporting = new FakeErrorReporting;
    std::string m_dir;
    std::string m_path;
};

TEST_F(MultiLogTest, FormatsOnlyWhenTheFormatHasAConversion)
{
    Log(true, false, m_path.c_str(), nullptr, nullptr, "100%% done, 50%%");
    Log(true, false, m_path.c_str(), nullptr, nullptr, " %s=%lu %%", "count", 5u);
    // Both messages were appended to the same file. The first has only "%%" pairs and keeps them;
    // the second has real conversions, so its "%%" comes out as one.
    EXPECT_EQ(FileText(), "100%% done, 50%% count=5 %");
}

TEST_F(MultiLogTest, ReportsWithSeverity7AndPreparedLineEnds)
{
    struct Case {
        const char* message;
        const char* reported;
    };
    // Covers a final feed that is dropped, a lone feed that gains a carriage return, a pair that
    // stays as it is, and a feed at the very start.
    const Case cases[] = {
        {"first\nsecond\n", "first\r\nsecond"},
        {"single\n", "single"},
        {"a\r\nb\nc", "a\r\nb\r\nc"},
        {"no line end", "no line end"},
        {"\nlead", "\r\nlead"},
    };
    for (const Case& c : cases) {
        // The message itself serves as the format; none of them contains a "%", so each arrives
        // unformatted.
        Log(false, true, nullptr, m_pReporting, nullptr, c.message);
        EXPECT_EQ(LastReport(), c.reported) << c.message;
    }
    const FakeErrorReporting::Report_& report = m_pReporting->m_reports.back();
    EXPECT_EQ(report.severity, 7);
    EXPECT_EQ(report.code, QZR_OK);
    EXPECT_EQ(report.userCode, 27u);
    EXPECT_FALSE(report.hasUrl);
}

TEST_F(MultiLogTest, APreferenceNameMakesTheReportDependOnIt)
{
    // Three refusals come first: an object without preferences, a preference that is missing, and
    // one set to "0". The report list must still be empty after them.
    Log(false, true, nullptr, m_pReporting, "ShowEvents", "no preferences");
    m_pReporting->m_bOffersPreferences = true;
    Log(false, true, nullptr, m_pReporting, "ShowEvents", "missing");
    m_pReporting->m_prefs.SetText("ShowEvents", "0");
    Log(false, true, nullptr, m_pReporting, "ShowEvents", "off");
    EXPECT_TRUE(m_pReporting->m_reports.empty());
    m_pReporting->m_prefs.SetText("ShowEvents", "1");
    Log(false, true, nullptr, m_pReporting, "ShowEvents", "on");
    ASSERT_EQ(m_pReporting->m_reports.size(), 1u);
    EXPECT_EQ(LastReport(), "on");
}

TEST_F(MultiLogTest, NothingHappensWithTheFlagsClear)
{
    // An empty list will do, because MultiLog returns before it reads the arguments.
    va_list none{};
    MultiLog(false, true, false, m_path.c_str(), m_pReporting, 1, nullptr, "text", none);
    // Opening for append would have created the file, so its absence shows that it was never
    // opened.
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);
    EXPECT_TRUE(m_pReporting->m_reports.empty());
}

TEST_F(MultiLogTest, LongMessagesAreCutTo1023Characters)
{
    const std::string word(2000, 'x');
    Log(true, true, m_path.c_str(), m_pReporting, nullptr, "%s", word.c_str());
    EXPECT_EQ(FileText(), std::string(1023, 'x'));
    // Without line feeds the report gains no characters and matches the file.
    EXPECT_EQ(LastReport(), std::string(1023, 'x'));
}

TEST(MemProbeTest, EveryOperationIsEmpty)
{
    CQZMemProbe probe(3);
    EXPECT_EQ(probe.Reset() + probe.Freeze() + probe.GetMemUsed() + probe.GetMaxMemUsed() +
                  probe.DumpMemUsedSinceReset(),
              0);
    EXPECT_EQ(probe.SearchMemFrozen(), nullptr);
    EXPECT_EQ(probe.GetFirstMemFrozen(), QZR_FAIL);
    EXPECT_EQ(probe.GetNextMemFrozen(), QZR_FAIL);
}

}  // namespace
