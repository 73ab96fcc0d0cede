/*
 * Checks that a packed row reads back the values it was built from, that setting one column leaves
 * the others and earlier copies unchanged, and that copies stay readable once the source row is
 * gone. Both tests draw on one list of sample values and build rows from references into it, so
 * that list has to outlive the references. Results go through one shared comparison against owned
 * values, which catches a wrong kind as well as wrong content.
 */
#include "platform/coredata/stored_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every kind a column holds, with the edges of each: texts empty, with a zero byte, long and not ASCII.
std::vector<StoredValue> everyKind() {
    // The tests address columns by their position here (0, 1, 3, 6 and 8), so a new sample belongs
    // at the end. The text with a zero byte needs its explicit length, because the constructor
    // from a bare literal would stop after "a".
    return {std::monostate{},
            std::int64_t(0),
            std::numeric_limits<std::int64_t>::min(),
            std::numeric_limits<std::int64_t>::max(),
            -1.5,
            std::numeric_limits<double>::quiet_NaN(),
            std::string(),
            std::string("a\0b", 3),
            std::string(5000, 'x'),
            std::string("Ça va, Åsa?"),
            std::monostate{},
            std::int64_t(42)};
}

// The assertions return from this helper alone, and the calling test goes on to its next check.
// The kinds are compared before the contents, so the std::get below cannot meet another
// alternative and throw.
void expectReads(const StoredRow& row, const std::vector<StoredValue>& values, const char* what) {
    ASSERT_EQ(row.size(), values.size()) << what;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const StoredValueRef read = row[i];
        ASSERT_EQ(read.index(), values[i].index()) << what << ", column " << i;
        // NaN is unequal to itself, so the equality check below would reject a column that was
        // read back correctly.
        if (const auto* number = std::get_if<double>(&values[i]); number && std::isnan(*number)) {
            EXPECT_TRUE(std::isnan(std::get<double>(read))) << what << ", column " << i;
        } else {
            EXPECT_EQ(read, storedRef(values[i])) << what << ", column " << i;
            EXPECT_TRUE(row.holds(i, values[i])) << what << ", column " << i;
        }
    }
}

TEST(StoredRow, PackedRowsReadEveryKindAsWritten) {
    const std::vector<StoredValue> values = everyKind();
    std::vector<StoredValueRef> refs;
    for (const auto& value : values) refs.push_back(storedRef(value));
    StoredRowPtr packed = StoredRow::packed(refs);
    const StoredRow& row = *packed;
    EXPECT_TRUE(row.isPacked());
    expectReads(row, values, "all columns in one row");
    // Each kind alone, so that a value at the end of the block is read to its end and no further.
    for (std::size_t i = 0; i < values.size(); ++i) expectReads(*StoredRow::packed({refs[i]}), {values[i]}, "one column");
    expectReads(*StoredRow::packed({}), {}, "no column");
    // Column 1 is the integer 0 and column 6 the empty text. The three refusals cover another
    // value of the same kind and two values of other kinds that a loose comparison would accept.
    EXPECT_FALSE(row.holds(1, std::int64_t(1)));
    EXPECT_FALSE(row.holds(6, std::monostate{})) << "an empty text is not a missing value";
    EXPECT_FALSE(row.holds(1, 0.0)) << "an integer is not a double of the same value";
    // The copies' bytes outlive the row's block.
    const StoredRow copy = row;
    const StoredRowPtr packedCopy = row.packedCopy();
    EXPECT_TRUE(packedCopy->isPacked());
    // From here on `row` refers to a released object, so the checks below use the copies.
    packed.reset();
    expectReads(copy, values, "a copy");
    expectReads(*packedCopy, values, "a packed copy");
    expectReads(*StoredRow::packed({})->packedCopy(), {}, "a packed copy of no column");
}

TEST(StoredRow, AChangeOfAColumnLeavesTheOtherColumnsAndEveryCopyAlone) {
    const std::vector<StoredValue> values = everyKind();
    std::vector<StoredValueRef> refs;
    for (const auto& value : values) refs.push_back(storedRef(value));
    const StoredRowPtr packed = StoredRow::packed(refs);
    const StoredRow& original = *packed;
    struct Case {
        const char* what;
        std::size_t column;
        StoredValue value;
    };
    // The columns refer to everyKind(): 6 is the empty text, 8 the 5000 letters, 3 the largest
    // integer, 0 missing and the last one 42. The cases thus grow, shrink, clear, fill and change
    // the kind of a column.
    const Case cases[] = {
        {"a text longer than before", 6, std::string(300, 'y')},
        {"a long text shortened", 8, std::string("z")},
        {"an integer cleared", 3, std::monostate{}},
        {"a missing value set", 0, 2.25},
        {"the last column", values.size() - 1, std::string("last")},
    };
    for (const Case& c : cases) {
        // Each case starts again from the original, so changes do not add up from case to case.
        StoredRow changed = original;
        changed.set(c.column, c.value);
        std::vector<StoredValue> expected = values;
        expected[c.column] = c.value;
        expectReads(changed, expected, c.what);
        expectReads(original, values, c.what);
        // A copy made after the change keeps it and is changed apart from it.
        StoredRow copy = changed;
        // The copy is changed in the very column the case has just set, where storage shared with
        // `changed` would show.
        copy.set(c.column, StoredValue(std::string("copy")));
        expectReads(changed, expected, c.what);
        std::vector<StoredValue> copied = expected;
        copied[c.column] = std::string("copy");
        const StoredRow moved = std::move(copy);
        expectReads(moved, copied, c.what);
    }
    // A row made by size starts with its columns missing and is not packed, so this part covers
    // set() and packedCopy() without a packed block underneath.
    StoredRow wide(3);
    EXPECT_FALSE(wide.isPacked());
    expectReads(wide, {std::monostate{}, std::monostate{}, std::monostate{}}, "a new row");
    wide.set(1, StoredValueRef(std::string_view("in place")));
    expectReads(wide, {std::monostate{}, std::string("in place"), std::monostate{}}, "a new row set");
    expectReads(*wide.packedCopy(), {std::monostate{}, std::string("in place"), std::monostate{}}, "a copy of a new row");
}

}  // namespace
