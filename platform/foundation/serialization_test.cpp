/*
 * Checks property lists, JSON and strings files mainly by writing a value, reading it back and
 * comparing the two. One sample value serves the property list and JSON round trips, with data and
 * a date added where the format can hold them. The other tests feed in broken text or values a
 * format cannot hold, and expect an empty result, mostly together with an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/json.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/strings_file.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Holds just the types that both JSON and property lists can carry, so one value serves both. 1LL
// << 40 does not fit in 32 bits, and 2.25 is exact in binary, so the comparison after a round trip
// needs no tolerance.
Value sample() {
    return Value(ValueDictionary{
        {"bool", Value(true)},
        {"negative", Value(-5)},
        {"big", Value(1LL << 40)},
        {"double", Value(2.25)},
        {"text", Value("h\xC3\xA9llo <&>")},
        {"list", Value(ValueArray{Value(1), Value("two"), Value(ValueDictionary{})})},
    });
}

TEST(PropertyList, RoundTripsBothFormats) {
    Value original = sample();
    // A copy, so the data and the date are added without changing the original.
    ValueDictionary withMore = *original.asDictionary();
    withMore["data"] = Value(NSData{0, 1, 254, 255});
    // The XML form keeps dates to the second.
    withMore["date"] = Value(NSDate::dateWithTimeIntervalSince1970(1700000000));
    Value plist(withMore);
    for (auto format : {NSPropertyListSerialization::Format::XML, NSPropertyListSerialization::Format::Binary}) {
        NSData bytes = NSPropertyListSerialization::dataWithPropertyList(plist, format);
        // An empty result means failure; stopping here keeps the parser from being blamed for it.
        ASSERT_FALSE(bytes.empty());
        Value back = NSPropertyListSerialization::propertyListWithData(bytes);
        EXPECT_EQ(back, plist) << back.description();
    }
}

TEST(PropertyList, RefusesWhatItCannotHoldAndGarbage) {
    NSErrorPtr error;
    EXPECT_TRUE(NSPropertyListSerialization::dataWithPropertyList(Value(ValueArray{Value::null()}),
                                                                  NSPropertyListSerialization::Format::XML, &error)
                    .empty());
    EXPECT_TRUE(error);
    // Cleared between the cases, so that the next check sees the error of the parser and not the
    // one left by the writer.
    error.reset();
    NSData garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(garbage, &error).isNone());
    EXPECT_TRUE(error);
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData({}).isNone());
}

TEST(PropertyList, BinaryStringsKeepTheirNulBytesAndKeysWithOneAreRefused) {
    // {"k": "a\0b"} as a binary list, the value in UTF-16: a one-entry dictionary, its key, its value, the
    // offset table and the trailer (offsets and references one byte each, three objects, the top one
    // first, the table at 20).
    NSData bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0',
                 0xD1, 1, 2,
                 0x51, 'k',
                 0x63, 0, 'a', 0, 0, 0, 'b',
                 8, 11, 13,
                 0, 0, 0, 0, 0, 0, 1, 1,
                 0, 0, 0, 0, 0, 0, 0, 3,
                 0, 0, 0, 0, 0, 0, 0, 0,
                 0, 0, 0, 0, 0, 0, 0, 20};
    Value back = NSPropertyListSerialization::propertyListWithData(bytes);
    // The expected string is given with its length of 3; built from the bare literal it would end
    // after the "a".
    EXPECT_EQ(back, Value(ValueDictionary{{"k", Value(std::string("a\0b", 3))}})) << back.description();
    // The same string as the key, "k" as the value: the list is refused.
    bytes[9] = 2;
    // Exchanging the two references behind the dictionary's marker swaps key and value while every
    // object stays where it is, so the offset table and the trailer remain valid. The refusal is
    // then due to the NUL in the key, not to a damaged list.
    bytes[10] = 1;
    NSErrorPtr error;
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(bytes, &error).isNone());
    EXPECT_TRUE(error);
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack) {
    const std::string path = processTemporaryPath("plist_file_test", ".plist").string();
    ASSERT_TRUE(writePropertyListFile(sample(), path));
    EXPECT_EQ(readPropertyListFile(path), sample());
    NSErrorPtr error;
    EXPECT_TRUE(readPropertyListFile(path + ".missing", &error).isNone());
    ASSERT_TRUE(error);
    // The domain shows that the failure came from opening the file and not from parsing its
    // content.
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
}

TEST(JSON, RoundTripAndTypes) {
    Value v = NSJSONSerialization::JSONObjectWithString(R"({"a":1,"b":1.5,"c":null,"d":[true,"x"],"e":18446744073709551615})");
    EXPECT_TRUE(v["a"].type() == Value::Type::Integer);
    EXPECT_TRUE(v["b"].type() == Value::Type::Double);
    EXPECT_TRUE(v["c"].isNull());
    EXPECT_EQ(v["d"][std::size_t{1}].stringValue(), "x");
    // 18446744073709551615 is 2^64 - 1, above the largest signed 64-bit integer, so it arrives as
    // a Double instead of wrapping to a negative number.
    EXPECT_TRUE(v["e"].type() == Value::Type::Double);
    Value s = sample();
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(NSJSONSerialization::stringWithJSONObject(s)), s);
}

TEST(JSON, ErrorsOnBadTextAndUnwritableValues) {
    NSErrorPtr error;
    // The text breaks off after the colon, where a value has to follow.
    EXPECT_TRUE(NSJSONSerialization::JSONObjectWithString("{\"a\":", &error).isNone());
    EXPECT_TRUE(error);
    // No value, data, a date and an infinity have no JSON form here; the URL sits inside a list to
    // show that the contents of containers are checked as well.
    for (const Value& bad : {Value(), Value(NSData{1}), Value(NSDate::date()), Value(1.0 / 0.0),
                             Value(ValueArray{Value(NSURL::URLWithString("http://x"))})}) {
        error.reset();
        EXPECT_EQ(NSJSONSerialization::stringWithJSONObject(bad, false, &error), "");
        EXPECT_TRUE(error);
    }
}

TEST(StringsFile, ParsesEntriesCommentsAndEscapes) {
    // In a raw string the backslashes reach the parser as written, so it is the parser that
    // decodes \" and \n. \U20AC is the code point U+20AC, expected below as the three UTF-8 bytes
    // E2 82 AC.
    auto parsed = parseStringsFile(R"(/* title */
"SH_OK" = "OK";
// a line comment
"QUOTE" = "say \"hi\"\n";
"EURO" = "\U20AC";
bare = "word";
)");
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["SH_OK"].stringValue(), "OK");
    EXPECT_EQ((*parsed)["QUOTE"].stringValue(), "say \"hi\"\n");
    EXPECT_EQ((*parsed)["EURO"].stringValue(), "\xE2\x82\xAC");
    EXPECT_EQ((*parsed)["bare"].stringValue(), "word");
    // In turn: a missing semicolon, a string without its closing quote, a comment left open and an
    // entry without a value. Each one makes the whole parse fail.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" = \"b", "/* open", "\"a\" = ;"}) {
        EXPECT_FALSE(parseStringsFile(bad)) << bad;
    }
}

}  // namespace
