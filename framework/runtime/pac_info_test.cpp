#include "framework/runtime/pac_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ExpectedEntry {
    uint32_t type;
    const char* host;
    uint32_t port;
};

struct Drained {
    uint32_t type;
    std::string host;
    uint32_t port;
};

std::vector<Drained> Drain(CQZSimpleList*& list)
{
    std::vector<Drained> entries;
    if (!list)
        return entries;
    while (!list->IsEmpty()) {
        auto* entry = static_cast<PACEntry*>(list->RemoveHead());
        entries.push_back({entry->type, entry->host ? entry->host : "(none)", entry->port});
        delete[] entry->host;
        delete entry;
    }
    delete list;
    list = nullptr;
    return entries;
}

TEST(ParsePACInfoTest, Answers)
{
    struct Case {
        const char* text;
        std::vector<ExpectedEntry> entries;
    } cases[] = {
        {"PROXY proxyhost:8080; DIRECT", {{PAC_PROXY, "proxyhost", 8080}, {PAC_DIRECT, "(none)", 0}}},
        {"PROXY proxyhost", {{PAC_PROXY, "proxyhost", 0}}},
        {"  DIRECT  ;;PROXY  a:1 ignored;", {{PAC_DIRECT, "(none)", 0}, {PAC_PROXY, "a", 1}}},
        {"SOCKS h:", {{PAC_PROXY, "h", 0}}},
        {";;", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        CQZSimpleList* list = nullptr;
        EXPECT_EQ(QZR_OK, ParsePACInfo(text.data(), list));
        const auto entries = Drain(list);
        ASSERT_EQ(c.entries.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(c.entries[i].type, entries[i].type);
            EXPECT_EQ(c.entries[i].host, entries[i].host);
            EXPECT_EQ(c.entries[i].port, entries[i].port);
        }
    }
    CQZSimpleList* list = nullptr;
    EXPECT_EQ(QZR_OK, ParsePACInfo(nullptr, list));
    EXPECT_EQ(nullptr, list);
}

TEST(ParsePACInfoTest, AppendsToTheCallersListAndNestsSafely)
{
    CQZSimpleList* list = new CQZSimpleList;
    std::string outer = "DIRECT;PROXY x:2";
    std::string inner = "PROXY y:3";
    ASSERT_EQ(QZR_OK, ParsePACInfo(inner.data(), list));
    ASSERT_EQ(QZR_OK, ParsePACInfo(outer.data(), list));
    const auto entries = Drain(list);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("y", entries[0].host);
    EXPECT_EQ(PAC_DIRECT, entries[1].type);
    EXPECT_EQ("x", entries[2].host);
}

} // namespace
