#include "framework/runtime/string_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const CQZStringList& list)
{
    std::vector<std::string> texts;
    for (auto pos = list.GetHeadPosition(); pos;)
        texts.emplace_back(*static_cast<const CQZString*>(list.GetNext(pos)));
    return texts;
}

TEST(QZStringUtilTest, Split)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}}, {"a,", ",", {"a", ""}},       {"", ",", {}},
        {"abc", ",", {"abc"}},          {"a::b::", "::", {"a", "b", ""}}, {",", ",", {"", ""}},
    };
    for (const auto& c : cases) {
        CQZStringList parts;
        QZStringUtil::Split(c.text, c.separator, parts);
        EXPECT_EQ(c.parts, Texts(parts)) << c.text;
    }
    CQZStringList appended;
    appended.AddTail(new CQZString("x"));
    QZStringUtil::Split("y/z", "/", appended);
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), Texts(appended));
}

TEST(QZStringUtilTest, Join)
{
    CQZStringList parts;
    EXPECT_STREQ("", QZStringUtil::Join(parts, "/"));
    parts.AddTail(nullptr);
    parts.AddTail(new CQZString("a"));
    parts.AddTail(nullptr);
    parts.AddTail(new CQZString("b"));
    parts.AddTail(new CQZString("c"));
    EXPECT_STREQ("a/b/c", QZStringUtil::Join(parts, "/"));
    EXPECT_STREQ("abc", QZStringUtil::Join(parts, ""));
}

} // namespace
