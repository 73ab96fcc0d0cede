// The XML writer against libplist's own XML of the same value (taken through libplist's binary form, so
// the reference never passes through the writer), and the values it leaves to libplist.

#include "platform/foundation/property_list_xml.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/foundation/property_list.h"

namespace {

// Turns the value into a binary list, lets libplist parse that into its own node tree, and has
// libplist print the tree as XML. A binary list that cannot be parsed leaves root null, and the
// placeholder text returned then matches no XML, so the comparison in the test fails with a
// readable reason.
std::string libplistXML(const Value& value) {
    const NSData binary = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListSerialization::Format::Binary);
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(binary.data()), static_cast<uint32_t>(binary.size()), &root);
    if (!root) return "(not a property list)";
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // The text is copied by its length before the buffer is released; the buffer and the node tree
    // are separate allocations, and each has to be freed here.
    std::string text(xml, length);
    std::free(xml);
    plist_free(root);
    return text;
}

// A refusal is recorded with EXPECT_TRUE, which lets the function go on and return its text; an
// ASSERT would need a void function.
std::string written(const Value& value) {
    std::string text;
    EXPECT_TRUE(appendXMLPropertyList(value, text));
    return text;
}

NSData bytes(std::size_t count) {
    NSData data(count);
    // The cast keeps the low eight bits, so the pattern wraps: i = 7 gives 270, stored as 14. As
    // 37 is odd, no byte value repeats within 256 bytes, and a lost or shifted byte shows up in
    // the Base64 text.
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return data;
}

Value date(double sinceReference) { return Value(NSDate::dateWithTimeIntervalSinceReferenceDate(sinceReference)); }

TEST(PropertyListXML, WritesWhatLibplistWrites) {
    ValueArray reals;
    // Signed zero, whole numbers, tiny and huge exponents, both infinities and a NaN: the places
    // where number formatting tends to change its form.
    for (double real : {0.0, -0.0, 1.0, -2.0, 0.1, 0.3, 100.0, 1e15, 1e16, 1e17, 1e21, 1e300, 1e-300, 5e-324, 2.5e-7, -1.5e-10,
                        123456789.123456789, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::nan("")}) {
        reals.emplace_back(real);
    }
    ValueArray dates;
    // Fractions on both sides of half a second and of zero show how seconds are rounded or cut.
    // 86399.9999996 lies just below a full day, so rounding up would change the date as well, and
    // the last two are the limits of a signed 32-bit count.
    for (double interval : {0.0, 10.6, 10.4, -10.6, -0.3, -1.0, 86399.9999996, 123456789.5, 2147483647.0, -2147483648.0}) {
        dates.push_back(date(interval));
    }
    // Data of growing length at every depth, past the depth where its lines stop moving.
    Value nested(ValueArray{});
    // Built from the inside out: the first pass makes the innermost list with 143 bytes (11 * 13),
    // the last pass the outermost with none. The fixed 57 bytes beside them meet every indentation
    // with the same content.
    for (int depth = 11; depth >= 0; --depth) {
        nested = Value(ValueArray{Value(bytes(static_cast<std::size_t>(depth * 13))), Value(bytes(57)), nested});
    }
    const Value plist(ValueDictionary{
        {"true", Value(true)},
        {"false", Value(false)},
        {"integers", Value(ValueArray{Value(0), Value(-5), Value(1LL << 40), Value(std::numeric_limits<long long>::min()),
                                      Value(std::numeric_limits<long long>::max())})},
        {"reals", Value(reals)},
        {"dates", Value(dates)},
        {"texts", Value(ValueArray{Value(""), Value("a<b>&c\"d'e\tf\ng\r]]>"), Value("\x01\x1f\x7f caf\xC3\xA9 \xE4\xB8\xAD"),
                                   Value("&amp; stays &amp;amp;")})},
        {"key <&> \"quoted\"", Value("x")},
        {"", Value(ValueDictionary{})},
        {"empty list", Value(ValueArray{})},
        {"data", Value(bytes(200))},
        {"no data", Value(NSData{})},
        {"nested", nested},
        {"tables", Value(ValueArray{Value(ValueDictionary{{"a", Value(ValueArray{Value(ValueDictionary{{"b", Value(1)}})})}})})},
    });
    EXPECT_EQ(written(plist), libplistXML(plist));
    // Each of these stands at the top with no container around it, so the depth starts at zero for
    // scalars, data and empty containers alike.
    for (const Value& top : {Value("top"), Value(bytes(100)), Value(ValueArray{}), Value(ValueDictionary{}), Value(3.5), date(1.0)}) {
        EXPECT_EQ(written(top), libplistXML(top));
    }
    // And the serialisation hands the same bytes on.
    const NSData data = NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListSerialization::Format::XML);
    EXPECT_EQ(std::string(data.begin(), data.end()), libplistXML(plist));
}

TEST(PropertyListXML, LeavesToLibplistWhatItDoesNotWrite) {
    // The strings are given with their length, since a plain literal would end at the NUL. 3e9
    // seconds is beyond the 2147483647 that the test above has written.
    for (const Value& value : {Value(std::string("a\0b", 3)), Value(ValueDictionary{{std::string("k\0", 2), Value(1)}}),
                               Value(ValueArray{Value::null()}), Value(ValueArray{Value()}),
                               Value(NSURL::URLWithString("http://example.com/")), date(3e9), date(std::nan(""))}) {
        std::string text;
        EXPECT_FALSE(appendXMLPropertyList(value, text)) << value.description();
    }
    // libplist writes a string only up to its first NUL byte, as before.
    const NSData data =
        NSPropertyListSerialization::dataWithPropertyList(Value(std::string("a\0b", 3)), NSPropertyListSerialization::Format::XML);
    // The writer's refusal of this string does not make the serialisation fail: it still returns
    // XML, with the text after the NUL cut off.
    EXPECT_NE(std::string(data.begin(), data.end()).find("<string>a</string>"), std::string::npos);
}

}  // namespace
