/*
 * Google Test cases that fix the string's observable contract: its text, its length, and also when
 * it owns a block and how large that block is. Most tests apply one operation and then compare
 * text, length and capacity. Larger groups are tables run by a single loop. In most of those loops
 * SCOPED_TRACE names the failing row. Formatting is checked against the platform's vsnprintf, so
 * expected texts are mostly not written by hand.
 */
#include "framework/runtime/qz_string.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Ignores the required capacity, so its answer may be too small. Both outcomes are used below:
// from 6 it gives 12, which is enough for a need of 7 but not for a need of 16.
int32_t DoublingGrowth(int32_t current, int32_t)
{
    return current * 2;
}

TEST(CQZStringTest, NullAndEmptyTextsHoldNoRepresentation)
{
    // A typed variable selects the const char* constructor; a bare nullptr would fit the unsigned
    // char overload equally well and not compile.
    const char* none = nullptr;
    // The literal 0 matches the int32_t length exactly, so it is a bound of no characters and not
    // a null growth policy.
    for (const CQZString& s : {CQZString(none), CQZString(""), CQZString("abc", 0), CQZString("", 5)}) {
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_FALSE(s.HasRepresentation());
        // EXPECT_STREQ tells a null pointer from "", so this also shows that the conversion gives
        // a readable text without a block.
        EXPECT_STREQ("", static_cast<const char*>(s));
    }
    CQZString bounded("abcdef", 3);
    EXPECT_STREQ("abc", bounded);
    EXPECT_EQ(4, bounded.GetCapacity());
    // The capacity follows the bound and not the text: n = 5 reserves 6 bytes although the NUL
    // ends the copy after 2 characters.
    CQZString stopsAtNul("ab", 5);
    EXPECT_EQ(2, stopsAtNul.GetLength());
    EXPECT_EQ(6, stopsAtNul.GetCapacity());
}

// One change applied to a fresh "hello" (length 5, capacity 6). Text and length are separate
// expectations because they may disagree: growing with GetBufferSetLength(8) gives length 8 while
// the C text still ends after "hello".
struct CapacityCase {
    const char* name;
    std::function<void(CQZString&)> change;
    const char* text;
    int32_t length;
    int32_t capacity; // 0: no representation
};

TEST(CQZStringTest, CapacityRules)
{
    // By default growth is exact, so appending one character needs 5 + 1 + 1 = 7 bytes. With the
    // doubling policy the same append gives 12, which also requires assignment to bring the policy
    // along. Appending ten characters needs 16, more than the policy's 12, so the requirement
    // wins. Assigning a shorter text or null keeps the block of 6, while Empty and
    // ReleaseBuffer(0) give it up. The "own" rows read from the very buffer they change.
    const CapacityCase cases[] = {
        {"append after copy", [](CQZString& s) { CQZString keep(s); s += "x"; }, "hellox", 6, 7},
        {"append char NUL", [](CQZString& s) { s += '\0'; }, "hello", 5, 6},
        {"doubling policy", [](CQZString& s) { s = CQZString("hello", &DoublingGrowth); s += "x"; }, "hellox", 6, 12},
        {"policy below required", [](CQZString& s) { s = CQZString("hello", &DoublingGrowth); s += "0123456789"; },
         "hello0123456789", 15, 16},
        {"GetBuffer keeps length", [](CQZString& s) { s.GetBuffer(10); }, "hello", 5, 11},
        {"GetBuffer smaller keeps block", [](CQZString& s) { s.GetBuffer(2); }, "hello", 5, 6},
        {"GetBuffer then ReleaseBuffer(-1)", [](CQZString& s) { std::strcpy(s.GetBuffer(20), "ab"); s.ReleaseBuffer(-1); }, "ab", 2, 3},
        {"ReleaseBuffer past capacity", [](CQZString& s) { s.ReleaseBuffer(100); }, "hello", 5, 6},
        {"ReleaseBuffer(0)", [](CQZString& s) { s.ReleaseBuffer(0); }, "", 0, 0},
        {"GetBufferSetLength shrinks", [](CQZString& s) { s.GetBufferSetLength(2); }, "he", 2, 3},
        {"GetBufferSetLength grows", [](CQZString& s) { s.GetBufferSetLength(8); }, "hello", 8, 9},
        {"SetMinBufSize below length", [](CQZString& s) { EXPECT_EQ(5, s.SetMinBufSize(3)); }, "hello", 5, 6},
        {"SetMinBufSize grows", [](CQZString& s) { EXPECT_EQ(20, s.SetMinBufSize(20)); }, "hello", 5, 21},
        {"FreeExtra", [](CQZString& s) { s.SetMinBufSize(20); s.FreeExtra(); }, "hello", 5, 6},
        {"assign longer text", [](CQZString& s) { s = "hello world"; }, "hello world", 11, 12},
        {"assign shorter text keeps block", [](CQZString& s) { s = "hi"; }, "hi", 2, 6},
        {"assign null keeps representation", [](CQZString& s) { s = static_cast<const char*>(nullptr); }, "", 0, 6},
        {"assign own tail", [](CQZString& s) { s = static_cast<const char*>(s) + 2; }, "llo", 3, 6},
        {"append own text", [](CQZString& s) { s += static_cast<const char*>(s); }, "hellohello", 10, 11},
        {"append self", [](CQZString& s) { s += s; }, "hellohello", 10, 11},
        {"Empty", [](CQZString& s) { s.Empty(); }, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQZString s("hello");
        c.change(s);
        EXPECT_STREQ(c.text, s);
        EXPECT_EQ(c.length, s.GetLength());
        EXPECT_EQ(c.capacity, s.GetCapacity());
        // Capacity 0 in a row doubles as the expectation that no block is left, since even an
        // empty block has room for its terminator.
        EXPECT_EQ(c.capacity != 0, s.HasRepresentation());
    }
}

TEST(CQZStringTest, BufferRulesWithoutRepresentation)
{
    CQZString a;
    // The length stays 0 until ReleaseBuffer(-1) measures the text, so the NUL written by strcpy
    // is what makes the result 2. The block then shrinks from 11 to 3.
    std::strcpy(a.GetBuffer(10), "ab");
    EXPECT_EQ(11, a.GetCapacity());
    EXPECT_EQ(0, a.GetLength());
    a.ReleaseBuffer(-1);
    EXPECT_EQ(2, a.GetLength());
    EXPECT_EQ(3, a.GetCapacity());

    CQZString b;
    // A length of 0 still has to yield a writable byte holding the terminator, unlike
    // SetMinBufSize(0) below, which leaves no block.
    char* buffer = b.GetBufferSetLength(0);
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ(1, b.GetCapacity());
    EXPECT_EQ(0, b.GetLength());

    CQZString c;
    // The length is set to 4 at once, but the new buffer starts with a NUL, so the C text is empty
    // until the caller fills it.
    c.GetBufferSetLength(4);
    EXPECT_EQ(4, c.GetLength());
    EXPECT_EQ(5, c.GetCapacity());
    EXPECT_STREQ("", c);

    CQZString d;
    EXPECT_EQ(0, d.SetMinBufSize(0));
    EXPECT_FALSE(d.HasRepresentation());
    EXPECT_EQ(7, d.SetMinBufSize(7));
    EXPECT_EQ(8, d.GetCapacity());
    // With no characters to keep, a minimum of 0 drops the block reserved by the previous call.
    EXPECT_EQ(0, d.SetMinBufSize(0));
    EXPECT_FALSE(d.HasRepresentation());
}

TEST(CQZStringTest, CopiesAreIsolatedOnChange)
{
    // Each change really alters or exposes the buffer. GetBuffer(3) fits in the existing capacity
    // of 5, so there the separate block must come from the sharing and not from growth.
    const std::function<void(CQZString&)> changes[] = {
        [](CQZString& b) { b += "x"; },
        [](CQZString& b) { b.GetBuffer(3)[0] = 'Z'; },
        [](CQZString& b) { b.Format("%d", 7); },
        [](CQZString& b) { b.SetAt(0, 'Q'); },
        [](CQZString& b) { b.MakeLower(); },
        [](CQZString& b) { b.TrimLeft(); },
        [](CQZString& b) { b.FindAndReplace("A", "b", 1); },
        [](CQZString& b) { b = "other"; },
        [](CQZString& b) { b.GetBufferSetLength(1); },
    };
    for (const auto& change : changes) {
        CQZString a(" ABC");
        CQZString b(a);
        // Compares addresses, not text: both strings must share one block before the change, or
        // the checks after it would prove nothing about isolation.
        EXPECT_EQ(static_cast<const char*>(a), static_cast<const char*>(b));
        change(b);
        EXPECT_STREQ(" ABC", a);
        EXPECT_EQ(4, a.GetLength());
        EXPECT_NE(static_cast<const char*>(a), static_cast<const char*>(b));
    }
}

TEST(CQZStringTest, AssignmentSharesAndSurvivesTheSource)
{
    CQZString b;
    {
        CQZString a("text");
        b = a;
        // Self-assignment must leave the count balanced. An extra release would show after this
        // scope, when a gives up its share and b is still read.
        const CQZString& same = b;
        b = same;
    }
    EXPECT_STREQ("text", b);
    // Evaluated left to right, this passes through all three operator+ overloads: text + string,
    // string + text, string + string.
    CQZString c = "x" + b + "y" + CQZString("z");
    EXPECT_STREQ("xtextyz", c);
}

TEST(CQZStringTest, AppendNumbers)
{
    CQZString s("n=");
    // The largest values of both widths, 10 and 20 digits, show that neither is treated as signed
    // or cut short.
    s.AppendULONG(4294967295u);
    s += ',';
    s.AppendUINT64(18446744073709551615ull);
    EXPECT_STREQ("n=4294967295,18446744073709551615", s);
}

TEST(CQZStringTest, Searching)
{
    CQZString s("abcabc");
    EXPECT_EQ(1, s.Find("bc"));
    EXPECT_EQ(-1, s.Find("x"));
    EXPECT_EQ(2, s.Find('c'));
    EXPECT_EQ(5, s.ReverseFind('c'));
    EXPECT_EQ(-1, s.ReverseFind('z'));
    // Searching for NUL finds the terminator, whose index equals the length. Without a
    // representation even that search, or one for "", gives -1.
    EXPECT_EQ(3, CQZString("abc").Find('\0'));
    EXPECT_EQ(-1, CQZString().Find('a'));
    EXPECT_EQ(-1, CQZString().Find(""));
}

// The result is a flag, not a count: three replacements in "banana" still give 1. Replaced text is
// not scanned again, so "aaaa" with "aa" to "a" has two matches and ends as "aa", not "a". A null
// replacement deletes the match, and an empty search text matches nothing.
TEST(CQZStringTest, FindAndReplace)
{
    struct Case {
        const char* text;
        const char* find;
        const char* repl;
        int all;
        int result;
        const char* expected;
    } cases[] = {
        {"banana", "a", "xy", 1, 1, "bxynxynxy"},
        {"banana", "a", "xy", 0, 1, "bxynana"},
        {"banana", "q", "xy", 1, 0, "banana"},
        {"banana", "an", nullptr, 1, 1, "ba"},
        {"aaaa", "aa", "a", 1, 1, "aa"},
        {"", "a", "b", 1, 0, ""},
        {"abc", "", "x", 1, 0, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CQZString s(c.text);
        EXPECT_EQ(c.result, s.FindAndReplace(c.find, c.repl, c.all));
        EXPECT_STREQ(c.expected, s);
    }
}

TEST(CQZStringTest, TrimAndLower)
{
    CQZString blanks("  \t");
    blanks.TrimLeft();
    // Trimming everything away keeps the block, so CountFields has to go by the length and not by
    // whether a representation exists.
    EXPECT_TRUE(blanks.HasRepresentation());
    EXPECT_EQ(0, blanks.GetLength());
    EXPECT_EQ(0u, blanks.CountFields(','));

    CQZString s(" \r\n Mixed Case \v\f");
    s.TrimLeft();
    // The text has 4 leading blanks, 10 characters and 3 trailing blanks, 17 in all. The capacity
    // stays at 18 after TrimLeft.
    EXPECT_EQ(18, s.GetCapacity());
    s.TrimRight();
    EXPECT_STREQ("Mixed Case", s);
    s.MakeLower();
    EXPECT_STREQ("mixed case", s);
}

TEST(CQZStringTest, Fields)
{
    EXPECT_EQ(0u, CQZString().CountFields(','));
    EXPECT_EQ(1u, CQZString("a").CountFields(','));
    EXPECT_EQ(3u, CQZString("a,,b").CountFields(','));
    // A non-empty text has one field more than it has separators, so a lone separator stands
    // between two empty fields.
    EXPECT_EQ(2u, CQZString(",").CountFields(','));

    CQZString s("a,,b");
    struct Case {
        uint32_t n;
        // Fields count from 1, and 0 is taken as 1. Field 2 is empty because it lies between
        // adjacent separators, field 4 because it is past the end.
        const char* field;
    } cases[] = {{0, "a"}, {1, "a"}, {2, ""}, {3, "b"}, {4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_STREQ(c.field, s.NthField(',', c.n));
    }

    CQZString list("one,two,three,four");
    // Starting at offset 8 ("three") with two separators before it.
    uint64_t state = (uint64_t{2} << 32) | 8;
    EXPECT_STREQ("three", list.GetNthField(',', 3, state));
    EXPECT_STREQ("four", list.GetNthField(',', 4, state));
    // Field 2 begins before the stored offset, and the search only runs forward, so it comes back
    // empty. The state itself is not advanced by these calls.
    EXPECT_STREQ("", list.GetNthField(',', 2, state));
    EXPECT_EQ((uint64_t{2} << 32) | 8, state);
    // An offset past the end starts over.
    uint64_t past = (uint64_t{3} << 32) | 100;
    // The stored count of 3 separators is dropped with the offset; if it were kept, field 2 would
    // lie before the start and be empty.
    EXPECT_STREQ("two", list.GetNthField(',', 2, past));
}

TEST(CQZStringTest, Substrings)
{
    CQZString s("abc");
    EXPECT_STREQ("", s.Mid(5, 2));
    EXPECT_STREQ("bc", s.Mid(1, 10));
    EXPECT_STREQ("b", s.Mid(1, 1));
    EXPECT_STREQ("c", s.Mid(2));
    EXPECT_STREQ("abc", s.Right(10));
    EXPECT_STREQ("bc", s.Right(2));
    EXPECT_STREQ("", s.Left(-1));
    EXPECT_STREQ("ab", s.Left(2));
    // A substring gets a block of its own size, 2 + 1, and does not keep the capacity of its
    // source.
    EXPECT_EQ(3, s.Left(2).GetCapacity());
}

TEST(CQZStringTest, FormatGivesExactCapacity)
{
    CQZString s;
    s.Format("%s-%d", "ab", 42);
    EXPECT_STREQ("ab-42", s);
    EXPECT_EQ(6, s.GetCapacity());
    s.Format("%s", "");
    EXPECT_FALSE(s.HasRepresentation());
}

// Builds the expected text with the platform's own formatter. Output is cut at 4095 characters, so
// each case must stay below that; the longest here has 3000.
std::string CFormat(const char* fmt, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

TEST(CQZStringTest, FormatMatchesTheCLibrary)
{
    const std::string longText(3000, 'q');
    const wchar_t* wide = L"wide text";
    struct Case {
        std::string expected;
        CQZString actual;
    };
    // Arguments are taken by value, so literals arrive as pointers, as a variadic call needs. The
    // earlier text "previous" must be gone from the result.
    auto fmt = [](auto... args) {
        CQZString s("previous");
        s.Format(args...);
        return s;
    };
    // Format strings differ between the two sides where the widths do: the framework's "l" is
    // 32-bit, so "%ld" is compared with the C library's "%d", and "%I64d" with "%lld". The "h" row
    // shows narrowing to 16 bits: 70000 - 65536 = 4464. The long and wide rows give results of
    // hundreds or thousands of characters.
    const Case cases[] = {
        {CFormat("%5.2f|%x|%X|%o", 3.14159, 255u, 48879u, 8u), fmt("%5.2f|%x|%X|%o", 3.14159, 255u, 48879u, 8u)},
        {CFormat("%-8s|%08d|%+d|% d|%#x", "ab", 42, 7, 7, 255), fmt("%-8s|%08d|%+d|% d|%#x", "ab", 42, 7, 7, 255)},
        {CFormat("%*d|%-*d|%.*f", 6, 1, 6, 2, 3, 2.5), fmt("%*d|%-*d|%.*f", 6, 1, 6, 2, 3, 2.5)},
        {CFormat("%c%c%%|%e|%g|%E|%G", 'a', 'b', 1e10, 0.5, 2e-5, 1e100), fmt("%c%c%%|%e|%g|%E|%G", 'a', 'b', 1e10, 0.5, 2e-5, 1e100)},
        {CFormat("%.3s|%10.1s|", "abcdef", "xyz"), fmt("%.3s|%10.1s|", "abcdef", "xyz")},
        {CFormat("%s", longText.c_str()), fmt("%s", longText.c_str())},
        {CFormat("%600d|%300.200f", 5, 1.0), fmt("%600d|%300.200f", 5, 1.0)},
        {CFormat("%ls|%S", wide, wide), fmt("%ls|%S", wide, wide)},
        {CFormat("%0000000000001d|%0000000000000000000200d", 3, 4), fmt("%0000000000001d|%0000000000000000000200d", 3, 4)},
        {CFormat("%lld|%llu|%llx", -9000000000000000000ll, 18446744073709551615ull, 0x123456789abcull),
         fmt("%I64d|%I64u|%I64x", -9000000000000000000ll, 18446744073709551615ull, 0x123456789abcull)},
        {CFormat("%" PRId64 "|%" PRIu64, int64_t{-5}, uint64_t{1} << 40), fmt("%lld|%llu", -5ll, 1ull << 40)},
        {CFormat("%d|%u|%x", int32_t{-7}, uint32_t{4000000000u}, uint32_t{0xdeadbeef}),
         fmt("%ld|%lu|%lx", int32_t{-7}, uint32_t{4000000000u}, uint32_t{0xdeadbeef})},
        {CFormat("%hd|%hu", 70000, 70000), fmt("%hd|%hu", 70000, 70000)},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.expected.c_str(), c.actual);
        EXPECT_EQ(static_cast<int32_t>(c.expected.size()), c.actual.GetLength());
        EXPECT_EQ(static_cast<int32_t>(c.expected.size()) + 1, c.actual.GetCapacity());
    }
}

TEST(CQZStringTest, FormatMayReadItsOwnText)
{
    CQZString s("abc");
    // The arguments point into the string being overwritten, so the old characters must stay
    // readable until the whole result is built.
    s.Format("%s/%s", static_cast<const char*>(s), static_cast<const char*>(s));
    EXPECT_STREQ("abc/abc", s);
}

TEST(CQZStringTest, EmptyStringConstant)
{
    EXPECT_TRUE(QZEmptyString.IsEmpty());
    EXPECT_STREQ("", QZEmptyString);
}

} // namespace
