// The audio stand-ins keep the rules of the audio services that later tests rely on: post-mix
// hooks in order with their refusals, Setup once, Resume before Setup, and the session closing
// its players.
#include "tests/support/engine/fake_audio_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine_test::FakeAudioPlayer;
using engine_test::FakeAudioSession;

class NamedHook final : public IQZAudioHook {
public:
    NamedHook(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~NamedHook() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioHook), QZ_QI_ENTRY(IQZAudioHook)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnInit(QZAudioFormat&) override { return m_pLog->push_back(m_name + ".OnInit"), QZR_OK; }
    QZRESULT OnBuffer(QZAudioData*, QZAudioData*) override { return m_pLog->push_back(m_name + ".OnBuffer"), QZR_OK; }

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
};

TEST(FakeAudioServices, PostMixHooksKeepTheirOrderAndAreInitialisedOnce)
{
    std::vector<std::string> log;
    auto* session = new FakeAudioSession(&log);
    session->AddRef();
    CQZAudioPlayer* audio = nullptr;
    ASSERT_EQ(session->CreateAudioPlayer(audio), QZR_OK);
    auto* first = new NamedHook(&log, "first");
    auto* before = new NamedHook(&log, "before");
    auto* last = new NamedHook(&log, "last");
    first->AddRef();
    EXPECT_EQ(audio->ActualAddPostMixHook(nullptr, false, true), QZR_FAIL);
    EXPECT_EQ(audio->ActualAddPostMixHook(first, false, true), QZR_OK);
    EXPECT_EQ(audio->ActualAddPostMixHook(first, false, true), QZR_FAIL);
    EXPECT_EQ(audio->ActualAddPostMixHook(before, false, false), QZR_OK);
    EXPECT_EQ(audio->Resume(), QZR_NOT_INITIALIZED);
    uint32_t granularity = 50;
    ASSERT_EQ(audio->Setup(granularity), QZR_OK);
    EXPECT_EQ(audio->Setup(granularity), QZR_OK);
    EXPECT_EQ(audio->ActualAddPostMixHook(last, false, true), QZR_OK);
    static_cast<FakeAudioPlayer*>(audio)->MixBlock(nullptr, nullptr);
    EXPECT_EQ(audio->ActualRemovePostMixHook(first), QZR_OK);
    EXPECT_EQ(audio->ActualRemovePostMixHook(first), QZR_FAIL);
    std::vector<std::string> hooks;
    for (const std::string& entry : log) {
        if (entry.find(".On") != std::string::npos)
            hooks.push_back(entry);
    }
    EXPECT_EQ(hooks, (std::vector<std::string>{"before.OnInit", "first.OnInit", "last.OnInit", "before.OnBuffer",
                                               "first.OnBuffer", "last.OnBuffer"}));
    EXPECT_EQ(first->m_lRefCount.load(), 1);
    first->Release();

    EXPECT_EQ(audio->GetAudioSession(), session);
    session->Close();
    EXPECT_EQ(audio->GetAudioSession(), nullptr);
    audio->Release();
    session->Release();
}

} // namespace
