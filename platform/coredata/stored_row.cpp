/*
 * Packs a row's values into the block that also holds the row object and reads them back in place.
 * A null packed_ tells every method that the values are in wide_ instead, which is where a row
 * goes when it is too large to pack or is first changed. Values read from a row may be views into
 * its storage, so they must not outlive the row or its next change.
 */
#include "platform/coredata/stored_row.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

using Word = std::uint32_t;

// A missing value takes no bytes: its column word says it all.
std::size_t bytesOf(const StoredValueRef& value) {
    switch (value.index()) {
    case 1:
    case 2: return 8;
    case 3: return std::get<3>(value).size();
    default: return 0;
    }
}

// Allocates a shared block with room for `extra` bytes behind it, and tells where they begin.
template <class T>
struct TrailingBytesAllocator {
    using value_type = T;
    std::size_t extra = 0;
    // Points to a variable of the caller, which must live until allocate has written to it.
    std::byte** trailing = nullptr;

    TrailingBytesAllocator(std::size_t extraBytes, std::byte** trailingBytes) : extra(extraBytes), trailing(trailingBytes) {}
    // allocate_shared converts the allocator to one for its own block type, so the size and the
    // pointer have to come along.
    template <class U>
    TrailingBytesAllocator(const TrailingBytesAllocator<U>& other) : extra(other.extra), trailing(other.trailing) {}
    T* allocate(std::size_t n) {
        // T is then the library's block of counts and row together, so the extra bytes begin
        // behind both.
        auto* block = static_cast<std::byte*>(::operator new(n * sizeof(T) + extra));
        *trailing = block + n * sizeof(T);
        return reinterpret_cast<T*>(block);
    }
    // The extra bytes are part of the same allocation and go with it.
    void deallocate(T* block, std::size_t) { ::operator delete(block); }
    template <class U>
    bool operator==(const TrailingBytesAllocator<U>& other) const {
        return extra == other.extra && trailing == other.trailing;
    }
};

}  // namespace

std::shared_ptr<const StoredRow> StoredRow::packed(const std::vector<StoredValueRef>& values) {
    const std::size_t header = (values.size() + 1) * sizeof(Word);
    std::size_t bytes = 0;
    for (const auto& value : values) bytes += bytesOf(value);
    // Offsets beyond a column word's reach stay unpacked.
    if (bytes >= (std::size_t(1) << (8 * sizeof(Word) - 2))) {
        // A word of 32 bits leaves 30 for the offset, so values of 2^30 bytes or more in total
        // take the wide form.
        auto row = std::make_shared<StoredRow>();
        row->size_ = values.size();
        row->wide_.reserve(values.size());
        for (const auto& value : values) row->wide_.push_back(storedCopy(value));
        return row;
    }
    std::byte* words = nullptr;
    // words is null until this call, during which the allocator sets it.
    auto row = std::allocate_shared<StoredRow>(TrailingBytesAllocator<StoredRow>(header + bytes, &words));
    std::byte* data = words + header;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const StoredValueRef& value = values[i];
        // The values 7, missing and "ab" begin at 0, 8 and 8 and end at 10, which gives the words
        // 1, 32, 35 and the end word 40.
        const Word word = static_cast<Word>(offset << 2) | static_cast<Word>(value.index());
        std::memcpy(words + i * sizeof(Word), &word, sizeof(Word));
        switch (value.index()) {
        // Texts of any length may come before, so a number can lie at an unaligned address and has
        // to be copied bytewise.
        case 1: std::memcpy(data + offset, &std::get<1>(value), 8); break;
        case 2: std::memcpy(data + offset, &std::get<2>(value), 8); break;
        case 3: {
            const std::string_view text = std::get<3>(value);
            // An empty view may hold a null pointer, which memcpy does not allow even for no
            // bytes.
            if (!text.empty()) std::memcpy(data + offset, text.data(), text.size());
            break;
        }
        default: break;
        }
        offset += bytesOf(value);
    }
    const Word end = static_cast<Word>(offset << 2);
    std::memcpy(words + values.size() * sizeof(Word), &end, sizeof(Word));
    row->packed_ = words;
    row->size_ = values.size();
    return row;
}

std::shared_ptr<const StoredRow> StoredRow::packedCopy() const {
    // A wide row has no packed bytes to take over, so its values are copied one by one.
    if (!packed_) return std::make_shared<StoredRow>(*this);
    const std::size_t length = packedLength();
    std::byte* words = nullptr;
    auto row = std::allocate_shared<StoredRow>(TrailingBytesAllocator<StoredRow>(length, &words));
    std::memcpy(words, packed_, length);
    row->packed_ = words;
    row->size_ = size_;
    return row;
}

std::size_t StoredRow::packedLength() const {
    Word end;
    std::memcpy(&end, packed_ + size_ * sizeof(Word), sizeof(Word));
    // For 7, missing and "ab" this is 4 words of 4 bytes and 10 bytes of values, 26 in all.
    return (size_ + 1) * sizeof(Word) + (end >> 2);
}

StoredRow::StoredRow(const StoredRow& other) : wide_(other.wide_), size_(other.size_) {
    if (!other.packed_) return;
    const std::size_t length = other.packedLength();
    // The source's bytes may end with its shared block, which this copy does not keep alive, so it
    // needs its own.
    owned_ = std::make_unique_for_overwrite<std::byte[]>(length);
    std::memcpy(owned_.get(), other.packed_, length);
    packed_ = owned_.get();
}

StoredRow& StoredRow::operator=(const StoredRow& other) {
    // The copy is finished before this row is touched: if an allocation throws, the row keeps its
    // values.
    if (this != &other) *this = StoredRow(other);
    return *this;
}

// Only a row whose bytes it owns is ever moved: shared rows are const.
StoredRow::StoredRow(StoredRow&& other) noexcept
    : packed_(std::exchange(other.packed_, nullptr)),
      owned_(std::move(other.owned_)),
      wide_(std::move(other.wide_)),
      size_(std::exchange(other.size_, 0)) {}

StoredRow& StoredRow::operator=(StoredRow&& other) noexcept {
    // The address stays valid, since moving owned_ hands over the same heap block.
    packed_ = std::exchange(other.packed_, nullptr);
    owned_ = std::move(other.owned_);
    wide_ = std::move(other.wide_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

StoredValueRef StoredRow::operator[](std::size_t column) const {
    // The column is not checked in either form and must be below size().
    if (!packed_) return storedRef(wide_[column]);
    // The next word gives a text its length: offsets 8 and 10 make 2 bytes. Thanks to the end word
    // this also works for the last column.
    Word word, next;
    std::memcpy(&word, packed_ + column * sizeof(Word), sizeof(Word));
    std::memcpy(&next, packed_ + (column + 1) * sizeof(Word), sizeof(Word));
    const std::byte* bytes = packed_ + (size_ + 1) * sizeof(Word) + (word >> 2);
    switch (word & 3) {
    case 1: {
        std::int64_t integer;
        std::memcpy(&integer, bytes, 8);
        return integer;
    }
    case 2: {
        double number;
        std::memcpy(&number, bytes, 8);
        return number;
    }
    case 3: return std::string_view(reinterpret_cast<const char*>(bytes), (next >> 2) - (word >> 2));
    default: return std::monostate{};
    }
}

void StoredRow::set(std::size_t column, StoredValue value) {
    // Packed columns lie end to end, with no room for a value to grow.
    if (packed_) unpack();
    wide_[column] = std::move(value);
}

void StoredRow::unpack() {
    // Collected aside, because reading a column goes through the packed bytes until packed_ is
    // cleared. The copies own their texts, so owned_ can be freed afterwards.
    std::vector<StoredValue> values;
    values.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) values.push_back(storedCopy((*this)[i]));
    wide_ = std::move(values);
    // Reads go to wide_ from here on, so it has to be filled first.
    packed_ = nullptr;
    owned_.reset();
}
