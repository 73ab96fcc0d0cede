/*
 * Checks which stages the factory makes, how it orders and links them, and who owns them
 * afterwards. Named pass-through stages replace the real ones, and a file header sent into the
 * entry makes each write its name, so the trace reads from source to sink. Lifetimes are checked
 * through the names written on destruction and the explicit closes counted. The last test uses the
 * real stages and checks only the shape of the chain.
 */
#include "framework/pipeline/source_handler_stack_factory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_handler.h"

namespace {

using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;

// A pass-through stage that writes its name into a shared trace when a file header passes,
// and notes when it is closed and destroyed.
class NamedStage final : public CSourceHandler {
public:
    // The trace, close and destruction records are borrowed from the factory, so a stage must be
    // gone before the factory that made it.
    NamedStage(IUnknown* pContext, std::string name, std::vector<std::string>* pTrace,
               std::map<std::string, int>* pClosed, std::vector<std::string>* pDestroyed)
        : CSourceHandler(pContext), m_name(std::move(name)), m_pTrace(pTrace), m_pClosed(pClosed),
          m_pDestroyed(pDestroyed)
    {
    }
    ~NamedStage() override { m_pDestroyed->push_back(m_name); }
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override
    {
        // Writing the name before forwarding puts the upstream stage first in the trace.
        m_pTrace->push_back(m_name);
        return CSourceHandler::OnFileHeader(status, pHeader);
    }
    QZRESULT Close() override
    {
        // Counts only explicit Close calls: the base destructor closes through _Close and does not
        // pass here.
        ++(*m_pClosed)[m_name];
        return CSourceHandler::Close();
    }

private:
    std::string m_name;
    std::vector<std::string>* m_pTrace;
    std::map<std::string, int>* m_pClosed;
    std::vector<std::string>* m_pDestroyed;
};

// Makes named stages in place of the real ones; a stage may be scripted to answer a failure,
// and the n-th port (from 1) to fail.
class RecordingFactory final : public CSourceHandlerStackFactory {
public:
    using CSourceHandlerStackFactory::CSourceHandlerStackFactory;

    QZRESULT CreateAVSyncAdjuster(IQZSourceHandler*& p) override { return Make("sync", p); }
    QZRESULT CreateDecoder(IQZSourceHandler*& p) override { return Make("decoder", p); }
    QZRESULT CreatePostDecodeMergeSorter(IQZSourceHandler*& p) override { return Make("merge", p); }
    QZRESULT CreateMuxer(IQZSourceHandler*& p) override { return Make("muxer", p); }
    QZRESULT CreateEncoder(IQZSourceHandler*& p) override { return Make("encoder", p); }
    QZRESULT CreateTransferPort(IQZSourceInput*& pInput, IQZSourceHandler* pHandler, IQZValues* pOptions,
                                IQZSourceInput* pSink) override
    {
        // The count rises before the comparison, so 1 means the first port, and the default
        // failingPort of 0 never matches.
        if (++ports == failingPort)
            return QZR_FAIL;
        return CSourceHandlerStackFactory::CreateTransferPort(pInput, pHandler, pOptions, pSink);
    }

    IQZSourceHandler* Stage(const std::string& name)
    {
        auto* pStage = new NamedStage(m_pContext, name, &trace, &closed, &destroyed);
        // The count starts at 0, so this makes the one reference the caller owns.
        pStage->AddRef();
        return pStage;
    }

    // Answers are keyed by stage name; a stage without an entry is made normally.
    std::map<std::string, QZRESULT> answers;
    std::vector<std::string> trace;
    std::map<std::string, int> closed;
    std::vector<std::string> destroyed;
    // Counts port requests, including the one that is made to fail.
    int ports = 0;
    int failingPort = 0;

private:
    QZRESULT Make(const std::string& name, IQZSourceHandler*& p)
    {
        // Only failing answers take effect, and QZR_IGNORE is among them; an entry holding a
        // success still makes the stage.
        auto answer = answers.find(name);
        if (answer != answers.end() && QZ_FAILED(answer->second))
            return answer->second;
        p = Stage(name);
        return QZR_OK;
    }
};

class StackFactoryTest : public ::testing::Test {
protected:
    StackFactoryTest()
    {
        // These references are the fixture's own and keep both objects alive across the factories
        // a test makes.
        m_pContext->AddRef();
        m_pSink->AddRef();
    }
    ~StackFactoryTest() override
    {
        m_pSink->Release();
        m_pContext->Release();
    }
    // The caller releases the returned set.
    IQZValues* Options(const std::vector<std::pair<const char*, uint32_t>>& numbers)
    {
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        for (const auto& [name, value] : numbers)
            pOptions->SetPropertyULONG32(name, value);
        return pOptions;
    }
    // Sends a file header into the chain and reads which stages it passed, in order.
    std::vector<std::string> Flow(RecordingFactory& factory, IQZSourceInput* pInput)
    {
        // The header must reach the final sink exactly once. The sink's count adds up over calls,
        // so a test that sends several headers clears the sink in between.
        IQZValues* pHeader = pipeline_test::FileHeader(m_pContext, 1);
        pInput->OnFileHeader(QZR_OK, pHeader);
        pHeader->Release();
        EXPECT_EQ(m_pSink->Count(SinkEvent::FileHeader), 1u);
        return factory.trace;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
};

// One row of the order test: options and extras go in, and flow lists the expected names from
// source to sink. The null flag separates a missing option set from an empty one.
struct OrderCase {
    const char* name;
    bool nullOptions;
    std::vector<std::pair<const char*, uint32_t>> options;
    std::vector<std::string> extras;
    std::map<std::string, QZRESULT> answers;
    std::vector<std::string> flow;
};

TEST_F(StackFactoryTest, StagesAreChainedInTheOrderOfTheirPlaces)
{
    // In "extras around decode" place 1 is free, so X takes it; the decoder follows at place 2
    // with its merge sorter, and Y comes last. In "ignored decoder" the merge sorter is still
    // made, because only the decoder's own create is skipped.
    const std::vector<OrderCase> cases = {
        {"null options", true, {}, {"X", "Y"}, {}, {"X", "Y"}},
        {"decode", false, {{"DecodeSource", 1}}, {}, {}, {"decoder", "merge"}},
        {"decode, default extras after", false, {{"DecodeSource", 1}}, {"X"}, {}, {"decoder", "merge", "X"}},
        {"no merge sort", false, {{"DecodeSource", 1}, {"MergeSortDecode", 0}}, {}, {}, {"decoder"}},
        {"encode", false, {{"EncodeSource", 1}}, {}, {}, {"decoder", "merge", "encoder"}},
        {"time scale", false, {{"VideoTimeScale", 2}, {"DecodeSource", 1}}, {}, {}, {"sync", "decoder", "merge"}},
        {"source offset", false, {{"SourceTimeOffset", 5}}, {}, {}, {"sync"}},
        {"video offset 0 wins", false, {{"VideoTimeOffset", 0}, {"SourceTimeOffset", 5}}, {"X"}, {}, {"X"}},
        {"extras around decode", false, {{"DecodeSource", 2}}, {"X", "Y"}, {}, {"X", "decoder", "merge", "Y"}},
        {"muxer last", false, {{"DecodeSource", 1}, {"MuxAudioVideo", 3}}, {}, {}, {"decoder", "merge", "muxer"}},
        {"ignored decoder", false, {{"DecodeSource", 1}}, {}, {{"decoder", QZR_IGNORE}}, {"merge"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts of the previous row would otherwise spoil the checks for exactly one header
        // and one termination.
        m_pSink->Clear();
        RecordingFactory factory(m_pContext);
        factory.answers = c.answers;
        std::vector<IQZSourceHandler*> extras;
        for (const std::string& name : c.extras)
            extras.push_back(factory.Stage(name));
        // The factory finds the end of the extras by this null entry.
        extras.push_back(nullptr);
        IQZValues* pOptions = c.nullOptions ? nullptr : Options(c.options);
        IQZSourceInput* pInput = nullptr;
        IQZSourceHandler** pList = nullptr;
        ASSERT_EQ(factory.CreateSourceHandlerStack(pOptions, c.extras.empty() ? nullptr : extras.data(), m_pSink,
                                                   &pInput, &pList),
                  QZR_OK);
        EXPECT_EQ(Flow(factory, pInput), c.flow);
        // The list starts at the stage nearest the final sink.
        ASSERT_NE(pList, nullptr);
        for (size_t i = 0; i < c.flow.size(); ++i)
            ASSERT_NE(pList[i], nullptr);
        EXPECT_EQ(pList[c.flow.size()], nullptr);
        // The list runs against the flow, so its last entry is the stage nearest the source, which
        // is also the chain's entry.
        EXPECT_EQ(static_cast<void*>(pList[c.flow.size() - 1]), static_cast<void*>(pInput));
        // The test gives up its references to the extras and the entry first, so that releasing
        // the list can destroy the stages and the count below can prove it.
        for (IQZSourceHandler* pExtra : extras) {
            if (pExtra)
                pExtra->Release();
        }
        pInput->Release();
        CSourceHandlerStackFactory::ReleaseSourceHandlerList(pList);
        EXPECT_EQ(pList, nullptr);
        // Closing the chain terminates the final sink and frees every stage.
        EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
        EXPECT_EQ(factory.destroyed.size(), c.flow.size());
        if (pOptions)
            pOptions->Release();
    }
}

TEST_F(StackFactoryTest, WithoutAnyStageTheEntryIsTheFinalSinkAndNoListIsMade)
{
    RecordingFactory factory(m_pContext);
    // An explicit 0 means no decoder, and the merge sorter takes the same place, so nothing is
    // left to make.
    IQZValues* pOptions = Options({{"DecodeSource", 0}});
    IQZSourceInput* pInput = nullptr;
    // A non-null start value, never dereferenced, shows that the factory itself writes null here.
    auto** pList = reinterpret_cast<IQZSourceHandler**>(0x1);
    ASSERT_EQ(factory.CreateSourceHandlerStack(pOptions, nullptr, m_pSink, &pInput, &pList), QZR_OK);
    EXPECT_EQ(pInput, static_cast<IQZSourceInput*>(m_pSink));
    EXPECT_EQ(pList, nullptr);
    EXPECT_EQ(m_pSink->Release(), 1u);  // the entry's reference
    pOptions->Release();
}

TEST_F(StackFactoryTest, WithoutAnOutListTheChainWorksAndEndsWithItsTermination)
{
    RecordingFactory factory(m_pContext);
    IQZValues* pOptions = Options({{"DecodeSource", 1}});
    IQZSourceInput* pInput = nullptr;
    ASSERT_EQ(factory.CreateSourceHandlerStack(pOptions, nullptr, m_pSink, &pInput, nullptr), QZR_OK);
    EXPECT_EQ(Flow(factory, pInput), (std::vector<std::string>{"decoder", "merge"}));
    // With no list and the vector's references released, the linked chain alone keeps both stages
    // alive.
    EXPECT_TRUE(factory.destroyed.empty());
    // Without a list nobody calls Close, so the termination has to take the chain apart; both
    // stages must be gone once the entry is released too.
    pInput->OnTermination(QZR_OK);
    pInput->Release();
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(factory.destroyed.size(), 2u);
    pOptions->Release();
}

TEST_F(StackFactoryTest, AFailureReleasesWhatWasMadeAndClosesWhatWasListed)
{
    {
        SCOPED_TRACE("a failing create");
        RecordingFactory factory(m_pContext);
        // The encoder comes third, so the decoder and merge sorter already exist when it fails.
        // Linking has not begun, hence no port requests, and the two are destroyed in the order
        // they were made.
        factory.answers["encoder"] = QZR_OUTOFMEMORY;
        IQZValues* pOptions = Options({{"EncodeSource", 1}});
        IQZSourceInput* pInput = nullptr;
        IQZSourceHandler** pList = nullptr;
        EXPECT_EQ(factory.CreateSourceHandlerStack(pOptions, nullptr, m_pSink, &pInput, &pList), QZR_OUTOFMEMORY);
        EXPECT_EQ(pInput, nullptr);
        EXPECT_EQ(pList, nullptr);
        EXPECT_EQ(factory.ports, 0);
        EXPECT_EQ(factory.destroyed, (std::vector<std::string>{"decoder", "merge"}));
        pOptions->Release();
    }
    {
        SCOPED_TRACE("a failing port");
        RecordingFactory factory(m_pContext);
        // Linking starts at the final sink: port 1 belongs to the encoder, port 2 to the merge
        // sorter, and the decoder's is never requested.
        factory.failingPort = 2;
        IQZValues* pOptions = Options({{"EncodeSource", 1}});
        IQZSourceInput* pInput = nullptr;
        IQZSourceHandler** pList = nullptr;
        EXPECT_EQ(factory.CreateSourceHandlerStack(pOptions, nullptr, m_pSink, &pInput, &pList), QZR_FAIL);
        EXPECT_EQ(pInput, nullptr);
        EXPECT_EQ(pList, nullptr);
        // The encoder was linked, the merge sorter listed but not linked: both closed; the
        // decoder was never listed.
        EXPECT_EQ(factory.closed["encoder"] > 0, true);
        EXPECT_EQ(factory.closed["merge"] > 0, true);
        EXPECT_EQ(factory.closed.count("decoder"), 0u);
        // The decoder is missing from the close counts but must still be destroyed, as its
        // reference was left in the vector.
        EXPECT_EQ(factory.destroyed.size(), 3u);
        pOptions->Release();
    }
}

TEST_F(StackFactoryTest, TheRealStagesMakeADecodingChain)
{
    CSourceHandlerStackFactory factory(m_pContext);
    // The explicit EncodeSource of 0 leaves two stages, the decoder and its merge sorter, so the
    // list ends at index 2.
    IQZValues* pOptions = Options({{"DecodeSource", 1}, {"EncodeSource", 0}});
    IQZSourceInput* pInput = nullptr;
    IQZSourceHandler** pList = nullptr;
    ASSERT_EQ(factory.CreateSourceHandlerStack(pOptions, nullptr, m_pSink, &pInput, &pList), QZR_OK);
    ASSERT_NE(pList, nullptr);
    EXPECT_NE(pList[0], nullptr);
    EXPECT_NE(pList[1], nullptr);
    EXPECT_EQ(pList[2], nullptr);
    // The decoder is made first and linked last, which makes it both the last list entry and the
    // chain's entry.
    EXPECT_EQ(static_cast<void*>(pList[1]), static_cast<void*>(pInput));
    pInput->Release();
    CSourceHandlerStackFactory::ReleaseSourceHandlerList(pList);
    EXPECT_EQ(pList, nullptr);
    pOptions->Release();
}

}  // namespace
