/*
 * Templates over std::vector that report a missing result as an empty optional or vector instead
 * of reading out of bounds. Elements are handed back as copies, so a result stays valid when the
 * array changes later. Only addObjectIfNotPresent modifies the array it is given.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

// Bounds-safe access and small functional helpers over arrays.

template <class T>
std::optional<T> objectAtIndexSafe(const std::vector<T>& array, std::size_t index) {
    if (index >= array.size()) return std::nullopt;
    return array[index];
}

// The elements of [location, location + length) clipped to the array.
template <class T>
std::vector<T> subarrayWithRangeSafe(const std::vector<T>& array, std::size_t location, std::size_t length) {
    std::size_t start = std::min(location, array.size());
    // The length is held against what remains after start and not added to location, so even
    // SIZE_MAX cannot overflow. Five elements with location 3 and length 10 give start 3 and count
    // 2; a location past the end gives count 0.
    std::size_t count = std::min(length, array.size() - start);
    return std::vector<T>(array.begin() + static_cast<std::ptrdiff_t>(start),
                          array.begin() + static_cast<std::ptrdiff_t>(start + count));
}

template <class T, class Predicate>
std::vector<T> filter(const std::vector<T>& array, Predicate predicate) {
    std::vector<T> result;
    for (const T& element : array) {
        if (predicate(element)) result.push_back(element);
    }
    return result;
}

// Stops at the first match, so the predicate is not called for later elements.
template <class T, class Predicate>
std::optional<T> firstMatching(const std::vector<T>& array, Predicate predicate) {
    for (const T& element : array) {
        if (predicate(element)) return element;
    }
    return std::nullopt;
}

template <class T, class Accumulator, class Callback>
Accumulator reduce(const std::vector<T>& array, Callback callback, Accumulator initialValue) {
    // The running value is moved into the callback and replaced by what it returns, which spares
    // copies of a large accumulator. An empty array returns the initial value.
    for (const T& element : array) initialValue = callback(std::move(initialValue), element);
    return initialValue;
}

// The comparator returns -1, 0 or 1 (ascending, same, descending). Ties keep the earlier element.
template <class T, class Comparator>
std::optional<T> max(const std::vector<T>& array, Comparator comparator) {
    if (array.empty()) return std::nullopt;
    const T* best = &array.front();
    for (const T& element : array) {
        // Only exactly -1 moves best, so a comparator that returns other negative numbers does not
        // fit here.
        if (comparator(*best, element) == -1) best = &element;
    }
    return *best;
}

template <class T, class Comparator>
std::optional<T> min(const std::vector<T>& array, Comparator comparator) {
    if (array.empty()) return std::nullopt;
    const T* best = &array.front();
    for (const T& element : array) {
        // Moves only on exactly 1, so ties again keep the earlier element.
        if (comparator(*best, element) == 1) best = &element;
    }
    return *best;
}

template <class T>
void addObjectIfNotPresent(std::vector<T>& array, const T& object) {
    // A linear search with ==, so building a long list this way takes quadratic time.
    if (std::find(array.begin(), array.end(), object) == array.end()) array.push_back(object);
}
