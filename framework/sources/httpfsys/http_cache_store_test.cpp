// The disk cache's settings and stores in a temporary home: the cache folder kept inside the
// caches folder, the size limit, the cut-off dates, what turns caching off, and the descriptor
// files an opened store leaves.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/sources/httpfsys/http_cache_entry.h"
#include "framework/sources/httpfsys/http_cache_settings.h"
#include "framework/sources/httpfsys/http_cache_store.h"
#include "framework/sources/httpfsys/http_cache_test_home.h"
#include "tests/support/clientkit/platform_init_context.h"

namespace {

using http_cache_test::IsDescriptor;
using http_cache_test::TemporaryCacheHome;
namespace fs = std::filesystem;

class HTTPCacheSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { m_pPrefs->AddRef(); }
    void TearDown() override { m_pPrefs->Release(); }
    HTTPCacheSettings Read(bool bServerMode = false)
    {
        return ReadHTTPCacheSettings(static_cast<IQZPreferences*>(m_pPrefs), bServerMode, m_ulNow);
    }

    TemporaryCacheHome m_home;
    clientkit_test::PlatformInitContext* m_pPrefs = new clientkit_test::PlatformInitContext;
    const uint32_t m_ulNow = static_cast<uint32_t>(std::time(nullptr));
};

TEST_F(HTTPCacheSettingsTest, DefaultsSizeLimitAndDefaultFreshness)
{
    HTTPCacheSettings settings = Read();
    EXPECT_TRUE(settings.bEnabled);
    EXPECT_EQ(settings.folder, (m_home.caches() / "cache_db").string());
    EXPECT_EQ(settings.ulMaxSize, 4194304u);
    EXPECT_EQ(settings.ulDefaultTtl, 3600u);
    EXPECT_EQ(settings.ulCutOffDate, 0u);

    m_pPrefs->values["CacheMaxSize"] = "1000";
    m_pPrefs->values["DefaultTTL"] = "90";
    settings = Read();
    EXPECT_EQ(settings.ulMaxSize, 262144u);
    EXPECT_EQ(settings.ulDefaultTtl, 90u);
    m_pPrefs->values["CacheMaxSize"] = "8000000";
    m_pPrefs->values["CacheDefaultTTL"] = "0";
    settings = Read();
    EXPECT_EQ(settings.ulMaxSize, 8000000u);
    EXPECT_EQ(settings.ulDefaultTtl, 0u);
}

TEST_F(HTTPCacheSettingsTest, CutOffDatesInThePastTwoYearsCount)
{
    const struct {
        uint32_t ulDate;
        uint32_t ulKept;
    } cases[] = {
        {m_ulNow + 10, 0},
        {m_ulNow - 86400, m_ulNow - 86400},
        {m_ulNow - 63244800 + 60, m_ulNow - 63244800 + 60},
        {m_ulNow - 63244800 - 60, 0},
        {0, 0},
    };
    for (const auto& c : cases) {
        m_pPrefs->values["CacheCutOffDate"] = std::to_string(c.ulDate);
        EXPECT_EQ(Read().ulCutOffDate, c.ulKept) << c.ulDate;
    }
}

TEST_F(HTTPCacheSettingsTest, WhatTurnsCachingOff)
{
    EXPECT_FALSE(Read(true).bEnabled);
    m_pPrefs->values["CacheEnabled"] = "1";
    EXPECT_TRUE(Read(true).bEnabled);
    m_pPrefs->values["CacheEnabled"] = "0";
    EXPECT_FALSE(Read().bEnabled);
    m_pPrefs->values["CacheEnabled"] = "1";
    m_pPrefs->values["Authorization"] = "Basic c2VjcmV0";
    EXPECT_FALSE(Read().bEnabled);
    // Without preferences there is no folder, so no request gets an entry.
    EXPECT_TRUE(ReadHTTPCacheSettings(nullptr, false, m_ulNow).folder.empty());
}

TEST_F(HTTPCacheSettingsTest, TheCacheFolderStaysInsideTheCachesFolder)
{
    const fs::path caches = m_home.caches();
    const std::string fallback = (caches / "cache_db").string();
    fs::create_directories(m_home.home / "outside");
    fs::create_symlink(m_home.home / "outside", caches / "link");
    std::ofstream(caches / "plain") << "x";
    const struct {
        std::string value;
        std::string folder;
    } cases[] = {
        {(caches / "mine").string(), (caches / "mine").string()},
        {(caches / "a/../mine").string(), (caches / "mine").string()},
        {(m_home.home / "outside").string(), fallback},
        {(caches / "../../outside").string(), fallback},
        {(caches / "link" / "deeper").string(), fallback},
        {(caches / "plain").string(), fallback},
        {caches.string(), fallback},
        {"cache_db", fallback},
        {"../outside", fallback},
        {"/", fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        m_pPrefs->values["CacheFilename"] = c.value;
        EXPECT_EQ(Read().folder, c.folder) << c.value;
    }
}

TEST(HTTPCacheStoreTest, OpeningAStoreWritesItsDescriptorAndGivesNoStore)
{
    TemporaryCacheHome home;
    const fs::path folder = home.caches() / "cache_db";
    TemporaryCacheHome::MakeStoreFolders(folder);
    const fs::path path = folder / "c_header" / "db.dat";
    std::ofstream(path) << "old contents";
    EXPECT_EQ(dbopen(nullptr, path.c_str(), 1, 0, 1, nullptr), nullptr);
    EXPECT_TRUE(IsDescriptor(path));

    // Without flag 1 nothing is written; a missing folder is not made.
    fs::remove(path);
    EXPECT_EQ(dbopen(nullptr, path.c_str(), 0, 0, 1, nullptr), nullptr);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(dbopen(nullptr, (home.caches() / "none" / "db.dat").c_str(), 1, 0, 1, nullptr), nullptr);
    EXPECT_FALSE(fs::exists(home.caches() / "none"));

    // A link in the store's place is replaced, not written through.
    const fs::path target = home.home / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, path);
    dbopen(nullptr, path.c_str(), 1, 0, 1, nullptr);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(IsDescriptor(path));
    EXPECT_EQ(http_cache_test::FileLines(target), std::vector<std::string>{"keep"});
    EXPECT_EQ(GetFreeMbyteCount("/"), 20u);
}

TEST(HTTPCacheStoreTest, AnEntryRewritesTheDescriptorsOfTheFoldersThereAreAndMissesEverything)
{
    TemporaryCacheHome home;
    const fs::path folder = home.caches() / "cache_db";
    fs::create_directories(folder / "c_header");
    fs::create_directories(folder / "c_usage");
    CCacheEntry* pEntry = HTTPCacheEntry(nullptr, folder.string(), 262144, "chttp://h/x");
    ASSERT_NE(pEntry, nullptr);
    EXPECT_TRUE(HTTPCacheEntryExists());
    EXPECT_TRUE(IsDescriptor(folder / "c_header" / "db.dat"));
    EXPECT_FALSE(fs::exists(folder / "c_data"));
    EXPECT_TRUE(IsDescriptor(folder / "c_usage" / "db.dat"));

    const std::string url = "chttp://h/x";
    DBT header{"stale", 5};
    DBT content{"stale", 5};
    EXPECT_EQ(pEntry->ReadCache(DBT{url.data(), url.size()}, header, content, false), QZR_FAIL);
    EXPECT_EQ(header.data, nullptr);
    EXPECT_EQ(content.size, 0u);
    EXPECT_EQ(pEntry->WriteCache(10, 0, url, "text/plain", nullptr, nullptr, false), QZR_FAIL);
    EXPECT_EQ(pEntry->CleanCache(0, 300), QZR_FAIL);
    EXPECT_EQ(pEntry->del(DBT{url.data(), url.size()}), 0);

    // The same entry until it is dropped; one holder keeps it alive after that.
    CCacheEntry* pSame = HTTPCacheEntry(nullptr, "/elsewhere", 1, "");
    EXPECT_EQ(pSame, pEntry);
    pSame->Release();
    HTTPCacheDropEntry(0, 0);
    EXPECT_FALSE(HTTPCacheEntryExists());
    EXPECT_EQ(pEntry->MaxSize(), 262144u);
    pEntry->Release();
}

}  // namespace
