#include "framework/runtime/qz_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A counted item that records its references.
class Item : public IUnknown {
public:
    explicit Item(int v) : value(v) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, this}};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++count); }
    uint32_t Release() override { return static_cast<uint32_t>(--count); }
    int value;
    int count = 1;
};

// A fake allocator that hands out heap blocks and counts what is outstanding.
class FakeFastAlloc : public IQZFastAlloc {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, this}};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++count); }
    uint32_t Release() override { return static_cast<uint32_t>(--count); }
    void* Alloc(uint32_t size) override
    {
        ++outstanding;
        ++allocations;
        return std::malloc(size);
    }
    void Free(void* block) override
    {
        --outstanding;
        std::free(block);
    }
    int count = 1;
    int outstanding = 0;
    int allocations = 0;
};

IQZList* NewList(IQZFastAlloc* allocator = nullptr)
{
    IQZList* list = new CQZList(allocator);
    list->AddRef();
    return list;
}

std::vector<int> Values(IQZList* list)
{
    std::vector<int> values;
    IQZListIterator* it = list->Begin();
    for (bool more = it->HasItem(); more; more = it->MoveNext()) {
        IUnknown* item = it->GetItem();
        values.push_back(static_cast<Item*>(item)->value);
        item->Release();
    }
    it->Release();
    return values;
}

TEST(CQZListTest, InsertionsHoldReferencesAndDestructionReleasesThem)
{
    Item a(1), b(2), c(3), d(4);
    IQZList* list = NewList();
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(QZR_OK, list->InsertTail(&b));
    EXPECT_EQ(QZR_OK, list->InsertHead(&a));
    IQZListIterator* it = list->Begin();
    it->MoveNext();
    EXPECT_EQ(QZR_OK, list->InsertAfter(it, &d));
    EXPECT_EQ(QZR_OK, list->InsertBefore(it, &c));
    it->Release();
    EXPECT_EQ((std::vector<int>{1, 3, 2, 4}), Values(list));
    EXPECT_EQ(4u, list->GetCount());
    EXPECT_EQ(2, a.count);

    IUnknown* head = list->GetHead();
    IUnknown* tail = list->GetTail();
    EXPECT_EQ(&a, head);
    EXPECT_EQ(&d, tail);
    EXPECT_EQ(3, a.count);
    head->Release();
    tail->Release();

    EXPECT_EQ(0u, list->Release());
    for (const Item* item : {&a, &b, &c, &d})
        EXPECT_EQ(1, item->count);
}

TEST(CQZListTest, RemoveHandsOverTheReferenceAndResetsTheIterator)
{
    Item a(1), b(2), c(3);
    IQZList* list = NewList();
    for (Item* item : {&a, &b, &c})
        list->InsertTail(item);
    IQZListIterator* it = list->Begin();
    it->MoveNext();
    IUnknown* removed = list->Remove(it);
    EXPECT_EQ(&b, removed);
    EXPECT_EQ(2, b.count);
    EXPECT_FALSE(it->HasItem());
    removed->Release();
    it->Release();

    EXPECT_EQ(&a, list->RemoveHead());
    EXPECT_EQ(&c, list->RemoveTail());
    EXPECT_TRUE(list->IsEmpty());
    a.Release();
    c.Release();
    list->Release();
    EXPECT_EQ(1, a.count);
    EXPECT_EQ(1, c.count);
}

TEST(CQZListTest, InsertingAroundTheEndKeepsTheListWhole)
{
    Item a(1), b(2), c(3);
    IQZList* list = NewList();
    list->InsertTail(&a);
    IQZListIterator* end = list->End();
    EXPECT_EQ(QZR_OK, list->InsertBefore(end, &b));
    EXPECT_EQ(QZR_OK, list->InsertAfter(end, &c));
    end->Release();
    EXPECT_EQ((std::vector<int>{2, 1, 3}), Values(list));
    IUnknown* tail = list->RemoveTail();
    EXPECT_EQ(&c, tail);
    tail->Release();
    list->Release();
    EXPECT_EQ(1, a.count);
    EXPECT_EQ(1, b.count);
}

TEST(CQZListTest, ReplaceSwapsTheReference)
{
    Item a(1), b(2);
    IQZList* list = NewList();
    list->InsertTail(&a);
    IQZListIterator* it = list->Begin();
    EXPECT_EQ(QZR_OK, list->Replace(it, &b));
    EXPECT_EQ(1, a.count);
    EXPECT_EQ(2, b.count);
    it->Release();
    list->Release();
    EXPECT_EQ(1, b.count);
}

TEST(CQZListTest, IteratorsCompareAndMove)
{
    Item a(1), b(2);
    IQZList* list = NewList();
    list->InsertTail(&a);
    list->InsertTail(&b);
    IQZListIterator* first = list->Begin();
    IQZListIterator* second = list->Begin();
    IQZListIterator* end = list->End();
    EXPECT_TRUE(first->IsEqual(second));
    EXPECT_TRUE(second->MoveNext());
    EXPECT_FALSE(first->IsEqual(second));
    EXPECT_FALSE(second->MoveNext());
    EXPECT_TRUE(second->IsEqual(end));
    EXPECT_FALSE(first->IsEqual(nullptr));
    EXPECT_FALSE(first->MovePrev());

    IQZList* other = NewList();
    IQZListIterator* otherEnd = other->End();
    EXPECT_FALSE(end->IsEqual(otherEnd));

    void* priv = nullptr;
    ASSERT_EQ(QZR_OK, end->QueryInterface(IID_IQZListIteratorPrivate, &priv));
    EXPECT_EQ(list, static_cast<IQZListIteratorPrivate*>(priv)->GetList());
    static_cast<IQZListIteratorPrivate*>(priv)->Release();

    for (IQZListIterator* it : {first, second, end, otherEnd})
        it->Release();
    // The iterators held the lists; they are gone only now.
    EXPECT_EQ(0u, other->Release());
    EXPECT_EQ(0u, list->Release());
}

TEST(CQZListTest, IteratorOutlivesTheCallersReference)
{
    Item a(1);
    IQZList* list = NewList();
    list->InsertTail(&a);
    IQZListIterator* it = list->Begin();
    EXPECT_EQ(1u, list->Release());
    IUnknown* item = it->GetItem();
    EXPECT_EQ(&a, item);
    item->Release();
    it->Release();
    EXPECT_EQ(1, a.count);
}

TEST(CQZListTest, ReadOnlyViewRefusesChanges)
{
    Item a(1), b(2);
    IQZList* list = NewList();
    list->InsertTail(&a);
    IQZList* view = list->AsConst();
    IQZList* again = view->AsConst();
    EXPECT_EQ(view, again);
    again->Release();

    IQZListIterator* it = view->Begin();
    EXPECT_EQ(QZR_FAIL, view->InsertTail(&b));
    EXPECT_EQ(QZR_FAIL, view->InsertHead(&b));
    EXPECT_EQ(QZR_FAIL, view->InsertBefore(it, &b));
    EXPECT_EQ(QZR_FAIL, view->InsertAfter(it, &b));
    EXPECT_EQ(QZR_FAIL, view->Replace(it, &b));
    EXPECT_EQ(nullptr, view->Remove(it));
    EXPECT_EQ(nullptr, view->RemoveHead());
    EXPECT_EQ(nullptr, view->RemoveTail());
    EXPECT_TRUE(it->HasItem());
    EXPECT_EQ(1, b.count);
    EXPECT_EQ(1u, view->GetCount());
    EXPECT_FALSE(view->IsEmpty());
    IUnknown* head = view->GetHead();
    EXPECT_EQ(&a, head);
    head->Release();
    it->Release();

    void* unknown = nullptr;
    ASSERT_EQ(QZR_OK, view->QueryInterface(IID_IQZList, &unknown));
    static_cast<IQZList*>(unknown)->Release();
    list->Release();
    EXPECT_EQ(2, a.count);
    EXPECT_EQ(0u, view->Release());
    EXPECT_EQ(1, a.count);
}

TEST(CQZListTest, BlocksComeFromTheAllocatorAndGoBack)
{
    FakeFastAlloc allocator;
    Item a(1), b(2);
    IQZList* list = NewList(&allocator);
    EXPECT_EQ(2, allocator.count);
    list->InsertTail(&a);
    list->InsertTail(&b);
    IQZListIterator* it = list->Begin();
    IQZList* view = list->AsConst();
    EXPECT_EQ(4, allocator.outstanding);
    list->Release();
    it->Release();
    EXPECT_EQ(3, allocator.outstanding);
    view->Release();
    EXPECT_EQ(0, allocator.outstanding);
    EXPECT_EQ(4, allocator.allocations);
    EXPECT_EQ(1, allocator.count);
}

TEST(CQZListTest, AnswersItsInterfaces)
{
    IQZList* list = NewList();
    void* out = nullptr;
    EXPECT_EQ(QZR_OK, list->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(list), out);
    EXPECT_EQ(QZR_NOINTERFACE, list->QueryInterface(IID_IQZBuffer, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1u, list->Release());
    list->Release();
}

} // namespace
