// A doubly linked list of untyped pointers addressed by positions (node pointers; null means
// none), and a list of owned strings built on it. The list never owns its items, except
// CQZStringList, which owns its CQZString items. Nothing locks.
#pragma once

#include <cstdint>

class CQZString;

class CQZSimpleList {
public:
    struct CNode {
        CNode* prev;
        CNode* next;
        void* item;
    };
    using Position = CNode*;
    // Returns below 0, 0 or above 0 as a sorts before, equal to or after b.
    using CompareFunc = int (*)(void* a, void* b);

    // A list and one of its nodes; at no node (the end) when the node is null.
    class Iterator {
    public:
        Iterator(CQZSimpleList* list, CNode* node) : m_pList(list), m_pNode(node) {}
        void*& operator*() const { return m_pNode->item; }
        Iterator& operator++()
        {
            m_pNode = m_pNode->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_pList == other.m_pList && m_pNode == other.m_pNode; }
        bool operator!=(const Iterator& other) const { return !(*this == other); }
        CQZSimpleList* GetList() const { return m_pList; }
        CNode* GetNode() const { return m_pNode; }

    private:
        CQZSimpleList* m_pList;
        CNode* m_pNode;
    };

    CQZSimpleList() = default;
    CQZSimpleList(const CQZSimpleList&) = delete;
    CQZSimpleList& operator=(const CQZSimpleList&) = delete;

    virtual ~CQZSimpleList();
    virtual bool IsPtrListValid() const;
    virtual int RemoveAll();
    // Unlinks and frees the node; returns the following node, or the preceding one when the
    // node was the tail (null when the list became empty). A null position returns null.
    virtual Position RemoveAt(Position pos);
    // A null position means before the head (after the tail). Null when no node could be made.
    virtual Position InsertBefore(Position pos, void* item);
    virtual Position InsertAfter(Position pos, void* item);
    // The first node from start (null: the head) holding item.
    virtual Position Find(void* item, Position start = nullptr) const;
    // Removes the iterator's node; returns an iterator at the node that followed it.
    virtual Iterator RemoveAt(Iterator it);
    virtual Iterator InsertBefore(Iterator it, void* item);
    virtual Iterator InsertAfter(Iterator it, void* item);
    virtual void Dump(const char* title) const;

    Position AddHead(void* item) { return InsertBefore(m_pHead, item); }
    Position AddTail(void* item) { return InsertAfter(m_pTail, item); }
    // Unlinks the head (tail) node and returns its item; the list must not be empty.
    void* RemoveHead();
    void* RemoveTail();
    // Unlinks and frees the node, as RemoveAt without the null check and without
    // touching the item.
    Position RemoveNode(CNode* node);

    void*& GetHead() { return m_pHead->item; }
    void* GetHead() const { return m_pHead->item; }
    void*& GetTail() { return m_pTail->item; }
    void* GetTail() const { return m_pTail->item; }
    int32_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    Position GetHeadPosition() const { return m_pHead; }
    Position GetTailPosition() const { return m_pTail; }

    // The item at pos; pos moves to the next (previous) node.
    void*& GetNext(Position& pos);
    void* GetNext(Position& pos) const;
    void*& GetPrev(Position& pos);
    void* GetPrev(Position& pos) const;
    // pos moves to the next (previous) node, whose item is returned; off the list, a slot of
    // this list that holds null.
    void*& GetAtNext(Position& pos);
    void* GetAtNext(Position& pos) const;
    void*& GetAtPrev(Position& pos);
    void* GetAtPrev(Position& pos) const;
    void*& GetAt(Position pos) { return pos->item; }
    void* GetAt(Position pos) const { return pos->item; }
    // The n-th node from 0; null when n is negative or not below the count.
    Position FindIndex(int32_t n) const;

    // Selection sort of the items (nodes stay); other's items are permuted in step when it
    // has the same count.
    void InsertionCoSort(CompareFunc compare, CQZSimpleList* other, bool descending);

    Iterator Begin() { return Iterator(this, m_pHead); }
    Iterator End() { return Iterator(this, nullptr); }

protected:
    int32_t m_nCount = 0;
    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;

private:
    void* m_nilSlot = nullptr;
};

// A list of heap-allocated CQZString items owned by the list.
class CQZStringList : public CQZSimpleList {
public:
    CQZStringList() = default;
    ~CQZStringList() override;
    int RemoveAll() override;
    Position RemoveAt(Position pos) override;
    // Removing the tail yields an iterator at the new tail.
    Iterator RemoveAt(Iterator it) override;
    void Dump(const char* title) const override;
    void RemoveTailString();
};
