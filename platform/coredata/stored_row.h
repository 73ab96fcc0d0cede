#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/coredata/stored_value.h"

// A stored row: the entity's attributes in declaration order, then one primary key (or missing) per
// to-one relationship.
//
// Rows read from the store are packed: a word per column (its kind and where its bytes begin), then
// the columns' bytes one after another, all in the block that also holds the row and its shared
// count, so a row costs one allocation, a read one block, and a missing column four bytes. The first
// change of a column unpacks the row into one value per column, which later changes update in place.
// Both forms read alike.
class StoredRow {
public:
    StoredRow() = default;
    // A row of the number of columns, every one missing.
    explicit StoredRow(std::size_t columns) : wide_(columns), size_(columns) {}
    // A packed row of the values, in one block.
    static std::shared_ptr<const StoredRow> packed(const std::vector<StoredValueRef>& values);
    // The row's values in a new block of their own (a packed row's bytes copied as they are), placed
    // where the allocator puts its next block.
    std::shared_ptr<const StoredRow> packedCopy() const;
    // Asks the processor for the row's first cache lines ahead of a read (a packed row's bytes follow
    // it in its block); a hint only.
    void prefetch() const {
        const char* block = reinterpret_cast<const char*>(this);
        for (std::size_t line = 0; line < kPrefetchedLines; ++line) __builtin_prefetch(block + line * 64);
    }

    // A copy of a packed row keeps its bytes in a block of its own.
    StoredRow(const StoredRow& other);
    StoredRow& operator=(const StoredRow& other);
    StoredRow(StoredRow&& other) noexcept;
    StoredRow& operator=(StoredRow&& other) noexcept;

    std::size_t size() const { return size_; }
    bool isPacked() const { return packed_ != nullptr; }
    // The column's value, in place: its text holds while the row is unchanged.
    StoredValueRef operator[](std::size_t column) const;
    bool holds(std::size_t column, const StoredValue& value) const { return (*this)[column] == storedRef(value); }
    void set(std::size_t column, StoredValue value);
    void set(std::size_t column, StoredValueRef value) { set(column, storedCopy(value)); }

private:
    // A row of the media library's width: its words and bytes take about ten lines.
    static constexpr std::size_t kPrefetchedLines = 10;

    void unpack();
    std::size_t packedLength() const;

    // Packed: size_ + 1 column words, then the bytes; a word is the offset of the column's bytes
    // from the bytes' start shifted left by two, or-ed with the value's kind (the variant index). The
    // last word gives the end of the last column's bytes. The bytes lie behind the row's shared block,
    // or in owned_ for a copy.
    const std::byte* packed_ = nullptr;
    std::unique_ptr<std::byte[]> owned_;
    std::vector<StoredValue> wide_;
    std::size_t size_ = 0;
};

using StoredRowPtr = std::shared_ptr<const StoredRow>;
