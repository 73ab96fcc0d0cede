// The fixture of the source-entry tests: a media platform on the hand-moved tick clock, a
// fake player that is both the source's and the entry's host, the renderer create hooks
// filled with fake renderers, and entries with scripted sources made on them and torn down
// again (stopped, closed and deleted, the sources released) at the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/source_info.h"
#include "framework/engine/source_test_fixture.h"
#include "tests/support/engine/fake_entry_host.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_renderers.h"
#include "tests/support/engine/scripted_test_source.h"

namespace engine_test {

class SourceEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        host = new FakeEntryHost(platform);
        host->AddRef();
    }
    void TearDown() override
    {
        for (SourceInfo* entry : m_entries) {
            entry->Stop(END_CODE_STOPPED);
            entry->CloseRenderers();
            delete entry;
        }
        m_entries.clear();
        for (ScriptedTestSource* source : m_sources)
            source->Release();
        m_sources.clear();
        host->Release();
        platform->Close();
        platform->Release();
    }

    // An entry on the host with a scripted source initialised on it (headers delivered
    // unless bDeliver is false); the fixture deletes the entry.
    SourceInfo* MakeEntry(SourceScript script, bool bDeliver = true)
    {
        auto* entry = new SourceInfo(host->AsEntryHost());
        m_entries.push_back(entry);
        auto* source = new ScriptedTestSource(std::move(script));
        source->AddRef();
        m_sources.push_back(source);
        EXPECT_EQ(source->Init(host, 0), QZR_OK);
        source->SetSourceInfo(entry);
        entry->SetSource(source);
        if (bDeliver)
            source->DeliverHeaders();
        return entry;
    }
    ScriptedTestSource* SourceOf(SourceInfo* pEntry) { return static_cast<ScriptedTestSource*>(pEntry->m_pSource); }
    // The code under test deletes the entry: the fixture no longer does.
    SourceInfo* Disown(SourceInfo* pEntry)
    {
        m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), pEntry), m_entries.end());
        return pEntry;
    }

    FakeMediaPlatform* platform = nullptr;
    FakeEntryHost* host = nullptr;
    RendererHooksScope hooks;

private:
    std::vector<SourceInfo*> m_entries;
    std::vector<ScriptedTestSource*> m_sources;
};

// An audio stream 1 and a video stream 2 of the framework's own formats, 10 s each.
inline SourceScript AudioVideoScript(std::vector<ScriptedProperty> audioMore = {},
                                     std::vector<ScriptedProperty> videoMore = {})
{
    audioMore.push_back({"Duration", 10000});
    videoMore.push_back({"Duration", 10000});
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela", audioMore),
                            StreamHeader(2, "video/x-qj-vistrel", videoMore)};
    return script;
}

} // namespace engine_test
