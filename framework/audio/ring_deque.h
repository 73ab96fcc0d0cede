// A double-ended queue on one circular array that keeps its capacity: once it has grown to
// what a stream holds, adding and taking entries allocates nothing (std::deque frees and
// allocates a block for every few entries that pass through it). Only the operations the
// audio stream uses.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <class T>
class QZRingDeque {
public:
    template <class Owner, class Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator(Owner* pOwner, size_t index) : m_pOwner(pOwner), m_index(index) {}
        reference operator*() const { return (*m_pOwner)[m_index]; }
        pointer operator->() const { return &(*m_pOwner)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        Owner* m_pOwner;
        size_t m_index;
    };
    using iterator = Iterator<QZRingDeque, T>;
    using const_iterator = Iterator<const QZRingDeque, const T>;

    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }
    // Keeps the capacity.
    void clear()
    {
        while (!empty())
            pop_back();
    }

    T& operator[](size_t i) { return m_slots[(m_head + i) % m_slots.size()]; }
    const T& operator[](size_t i) const { return m_slots[(m_head + i) % m_slots.size()]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_count - 1]; }
    const T& back() const { return (*this)[m_count - 1]; }

    void push_back(const T& value)
    {
        GrowIfFull();
        m_slots[(m_head + m_count) % m_slots.size()] = value;
        ++m_count;
    }
    void push_front(const T& value)
    {
        GrowIfFull();
        m_head = (m_head + m_slots.size() - 1) % m_slots.size();
        m_slots[m_head] = value;
        ++m_count;
    }
    void pop_front()
    {
        m_slots[m_head] = T();
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
    }
    void pop_back()
    {
        back() = T();
        --m_count;
    }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_count); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_count); }

private:
    void GrowIfFull()
    {
        if (m_count < m_slots.size())
            return;
        std::vector<T> grown(m_slots.empty() ? 16 : m_slots.size() * 2);
        for (size_t i = 0; i < m_count; ++i)
            grown[i] = std::move((*this)[i]);
        m_slots = std::move(grown);
        m_head = 0;
    }

    std::vector<T> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
};
