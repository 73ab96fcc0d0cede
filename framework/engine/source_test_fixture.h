// The fixture of the source-base tests: a media platform on the hand-moved tick clock, a
// fake source host over it, a source entry, and scripted sources made on them and torn
// down again (stopped, cleaned up and released) at the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/source_info.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_source_host.h"
#include "tests/support/engine/scripted_test_source.h"

namespace engine_test {

class SourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        host = new FakeSourceHost(platform);
        host->AddRef();
    }
    void TearDown() override
    {
        entry.SetSource(nullptr);
        for (ScriptedTestSource* source : m_sources) {
            source->DoCleanup(0);
            source->Stop();
            source->Release();
        }
        m_sources.clear();
        host->Release();
        platform->Close();
        platform->Release();
    }

    // A source on the host, initialised with registry id 0 and given the entry; the fixture
    // keeps one reference.
    ScriptedTestSource* MakeSource(SourceScript script, uint32_t ulRegistryId = 0)
    {
        auto* source = new ScriptedTestSource(std::move(script));
        source->AddRef();
        m_sources.push_back(source);
        EXPECT_EQ(source->Init(host, ulRegistryId), QZR_OK);
        source->SetSourceInfo(&entry);
        entry.SetSource(source);
        return source;
    }

    // A property set on the platform's class factory.
    IQZValues* Values(const std::vector<ScriptedProperty>& properties)
    {
        return MakeScriptedValues(platform, properties);
    }

    // Moves the tick clock (the source's rebuffer times run on it).
    void Advance(uint32_t ulMs) { platform->Pump(ulMs); }

    FakeMediaPlatform* platform = nullptr;
    FakeSourceHost* host = nullptr;
    SourceInfo entry{nullptr};

private:
    std::vector<ScriptedTestSource*> m_sources;
};

// The entry's renderer record of a stream number, made when missing (the entry owns it).
inline RendererInfo* AddRendererRecord(SourceInfo& entry, uint16_t unStreamNumber)
{
    if (RendererInfo* info = entry.LookupRendererInfo(unStreamNumber))
        return info;
    auto* info = new RendererInfo;
    entry.GetRendererMap()->SetAt(unStreamNumber, info);
    return info;
}

// The log holds the entry.
inline bool Logged(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// A stream header of the given number and MIME type, with further properties.
inline std::vector<ScriptedProperty> StreamHeader(uint32_t ulNumber, const char* pszMimeType,
                                                  std::vector<ScriptedProperty> more = {})
{
    std::vector<ScriptedProperty> header = {{"StreamNumber", ulNumber}, {"MimeType", 0, pszMimeType}};
    header.insert(header.end(), more.begin(), more.end());
    return header;
}

} // namespace engine_test
