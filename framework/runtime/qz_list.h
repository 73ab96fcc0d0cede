// A reference-counted list of IUnknown items (one reference each held by the list) behind
// IQZList, with its read-only view and its iterator objects. Nothing locks; the counts are
// atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

// A block allocator a list may take its nodes, iterators and views from.
class IQZFastAlloc : public IUnknown {
public:
    virtual void* Alloc(uint32_t size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IQZFastAlloc() = default;
};

class IQZListIterator;

class IQZList : public IUnknown {
public:
    virtual bool IsEmpty() = 0;
    virtual uint32_t GetCount() = 0;
    // A read-only view of this list, with one reference for the caller.
    virtual IQZList* AsConst() = 0;
    virtual QZRESULT InsertHead(IUnknown* item) = 0;
    virtual QZRESULT InsertTail(IUnknown* item) = 0;
    // An iterator at the end inserts before the head (after the tail).
    virtual QZRESULT InsertBefore(IQZListIterator* it, IUnknown* item) = 0;
    virtual QZRESULT InsertAfter(IQZListIterator* it, IUnknown* item) = 0;
    // The iterator must stand at an item.
    virtual QZRESULT Replace(IQZListIterator* it, IUnknown* item) = 0;
    // Removes the iterator's item (the iterator then stands at the end); the list's
    // reference on the item passes to the caller.
    virtual IUnknown* Remove(IQZListIterator* it) = 0;
    // The list must not be empty; the reference passes to the caller.
    virtual IUnknown* RemoveHead() = 0;
    virtual IUnknown* RemoveTail() = 0;
    // New iterators at the head and at the end, with one reference for the caller.
    virtual IQZListIterator* Begin() = 0;
    virtual IQZListIterator* End() = 0;
    // The list must not be empty; one reference is added for the caller.
    virtual IUnknown* GetHead() = 0;
    virtual IUnknown* GetTail() = 0;

protected:
    ~IQZList() = default;
};

class IQZListIterator : public IUnknown {
public:
    virtual bool HasItem() = 0;
    virtual bool IsEqual(IQZListIterator* other) = 0;
    // The iterator must stand at an item; true when it still does after the move.
    virtual bool MoveNext() = 0;
    virtual bool MovePrev() = 0;
    // The item with one added reference; the iterator must stand at an item.
    virtual IUnknown* GetItem() = 0;

protected:
    ~IQZListIterator() = default;
};

class IQZListIteratorPrivate : public IUnknown {
public:
    virtual IQZList* GetList() = 0;
    virtual void* GetNode() = 0;
    virtual QZRESULT Reset() = 0;

protected:
    ~IQZListIteratorPrivate() = default;
};

// Objects placed in blocks whose first word names the allocator that supplied the block
// (null: the heap); freeing gives the block back to it.
class QZFastAllocated {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, IQZFastAlloc* allocator);
    static void operator delete(void* object);
    static void operator delete(void* object, IQZFastAlloc* allocator);
};

class CQZList final : public IQZList, public QZFastAllocated {
public:
    struct Node : QZFastAllocated {
        Node(Node* p, Node* n, IUnknown* i) : prev(p), next(n), item(i) {}
        Node* prev;
        Node* next;
        IUnknown* item;
    };

    // Keeps a reference on the allocator when one is given. Born with count 0.
    explicit CQZList(IQZFastAlloc* allocator);
    virtual ~CQZList();
    CQZList(const CQZList&) = delete;
    CQZList& operator=(const CQZList&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    bool IsEmpty() override;
    uint32_t GetCount() override;
    IQZList* AsConst() override;
    QZRESULT InsertHead(IUnknown* item) override;
    QZRESULT InsertTail(IUnknown* item) override;
    QZRESULT InsertBefore(IQZListIterator* it, IUnknown* item) override;
    QZRESULT InsertAfter(IQZListIterator* it, IUnknown* item) override;
    QZRESULT Replace(IQZListIterator* it, IUnknown* item) override;
    IUnknown* Remove(IQZListIterator* it) override;
    IUnknown* RemoveHead() override;
    IUnknown* RemoveTail() override;
    IQZListIterator* Begin() override;
    IQZListIterator* End() override;
    IUnknown* GetHead() override;
    IUnknown* GetTail() override;

private:
    static Node* NodeOf(IQZListIterator* it);
    IQZListIterator* MakeIterator(Node* node);
    void LinkBefore(Node* pos, IUnknown* item);
    void LinkAfter(Node* pos, IUnknown* item);
    IUnknown* Unlink(Node* node);

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    uint32_t m_ulCount = 0;
    IQZFastAlloc* m_pAllocator;
};

// A read-only view of a list: reads forward to the list, changes are refused. The view and
// the iterator hold a reference on their list and drop it after their block is freed.
class CQZConstList final : public IQZList, public QZFastAllocated {
public:
    explicit CQZConstList(CQZList* list);
    virtual ~CQZConstList();
    CQZConstList(const CQZConstList&) = delete;
    CQZConstList& operator=(const CQZConstList&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    // Own count: the last release frees the block first, then drops the list.
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool IsEmpty() override { return m_pList->IsEmpty(); }
    uint32_t GetCount() override { return m_pList->GetCount(); }
    IQZList* AsConst() override;
    QZRESULT InsertHead(IUnknown*) override { return QZR_FAIL; }
    QZRESULT InsertTail(IUnknown*) override { return QZR_FAIL; }
    QZRESULT InsertBefore(IQZListIterator*, IUnknown*) override { return QZR_FAIL; }
    QZRESULT InsertAfter(IQZListIterator*, IUnknown*) override { return QZR_FAIL; }
    QZRESULT Replace(IQZListIterator*, IUnknown*) override { return QZR_FAIL; }
    IUnknown* Remove(IQZListIterator*) override { return nullptr; }
    IUnknown* RemoveHead() override { return nullptr; }
    IUnknown* RemoveTail() override { return nullptr; }
    IQZListIterator* Begin() override { return m_pList->Begin(); }
    IQZListIterator* End() override { return m_pList->End(); }
    IUnknown* GetHead() override { return m_pList->GetHead(); }
    IUnknown* GetTail() override { return m_pList->GetTail(); }

private:
    std::atomic<int32_t> m_lCount{0};
    CQZList* m_pList;
};

class CQZListIterator final : public IQZListIterator, public IQZListIteratorPrivate, public QZFastAllocated {
public:
    CQZListIterator(CQZList* list, CQZList::Node* node);
    virtual ~CQZListIterator();
    CQZListIterator(const CQZListIterator&) = delete;
    CQZListIterator& operator=(const CQZListIterator&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    // Own count: the last release frees the block first, then drops the list.
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool HasItem() override { return m_pNode != nullptr; }
    bool IsEqual(IQZListIterator* other) override;
    bool MoveNext() override;
    bool MovePrev() override;
    IUnknown* GetItem() override;

    IQZList* GetList() override { return m_pList; }
    void* GetNode() override { return m_pNode; }
    QZRESULT Reset() override;

private:
    std::atomic<int32_t> m_lCount{0};
    CQZList* m_pList;
    CQZList::Node* m_pNode;
};
