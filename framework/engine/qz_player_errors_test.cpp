// The presentation's error: errors delivered at once keep their texts, debug reports pass
// through, the first error is the one kept and delivered once, and the error texts come from
// the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/buffer_text_view.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_error_messages_interface.h"

namespace {

using engine_test::PlayerRoadTest;

class ErrorsTest : public PlayerRoadTest {
protected:
    void OpenAndPlay()
    {
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
        sinks->log.clear();
    }
};

TEST_F(ErrorsTest, OutOfMemoryReachesTheSinksAtOnceWithItsTextsThenThePresentationCloses)
{
    OpenAndPlay();
    EXPECT_EQ(player->Report(3, QZR_OUTOFMEMORY, 7, "no memory left", "http://help.example/oom"), QZR_OK);
    EXPECT_EQ(sinks->Only({"Error", "Stop", "PresentationClosed"}),
              (std::vector<std::string>{"Error 3 0x8007000E 7 no memory left", "Stop", "PresentationClosed"}));
    EXPECT_FALSE(player->IsPlaying());
    for (int i = 0; i < 20; ++i)
        Pump(30);
    EXPECT_EQ(sinks->errors.size(), 1u);
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
}

TEST_F(ErrorsTest, DebugReportsPassThroughAndOnlyTheFirstErrorIsKept)
{
    OpenAndPlay();
    EXPECT_EQ(player->Report(6, QZR_FAIL, 0, "a note", nullptr), QZR_OK);
    EXPECT_EQ(sinks->errors, (std::vector<std::string>{"6 0x80004005 0 a note"}));
    EXPECT_EQ(player->GetLastError(), QZR_OK);

    EXPECT_EQ(player->Report(3, QZR_INVALID_FILE, 1, "first", nullptr), QZR_OK);
    EXPECT_EQ(player->Report(3, QZR_FAIL, 2, "second", nullptr), QZR_OK);
    EXPECT_EQ(player->GetLastError(), QZR_INVALID_FILE);
    EXPECT_TRUE(player->IsStopped());
    // The kept error reaches the sinks once the presentation is done.
    ASSERT_TRUE(PumpUntil([this] { return sinks->errors.size() == 2; }));
    EXPECT_EQ(sinks->errors.back(), "3 0x80040081 1 first");
    for (int i = 0; i < 20; ++i)
        Pump(30);
    EXPECT_EQ(sinks->errors.size(), 2u);
}

// The engine's error texts: "text of <code>".
class EngineErrorTexts final : public IQZErrorMessages {
public:
    explicit EngineErrorTexts(IUnknown* pContext) : m_pContext(pContext) {}
    virtual ~EngineErrorTexts() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Report(uint8_t, QZRESULT, uint32_t, const char*, const char*) override { return QZR_OK; }
    IQZBuffer* GetErrorText(QZRESULT ulCode) override
    {
        IQZBuffer* text = nullptr;
        CreateStringBufferCCF(text, ("text of " + std::to_string(static_cast<uint32_t>(ulCode))).c_str(), m_pContext);
        return text;
    }

private:
    IUnknown* m_pContext;
};

TEST_F(ErrorsTest, ErrorTextsComeFromTheEngine)
{
    auto* texts = new EngineErrorTexts(platform);
    texts->AddRef();
    engine->Offer(IID_IQZErrorMessages, texts);
    IQZBuffer* text = player->GetErrorText(QZR_FAIL);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(BufferTextView(text), "text of 2147500037");
    text->Release();
    texts->Release();
}

} // namespace
