/*
 * Checks CQZSimpleList, a doubly linked list of untyped pointers, and CQZStringList, which owns
 * the strings put into it. FakePointer values stand in for items, so the plain list is tested on
 * order and links alone, while the string tests allocate real objects. Most tests change a list
 * through positions or iterators and compare the whole content through Items. A subclass that
 * writes the list's fields directly covers the states IsPtrListValid must refuse.
 */
#include "framework/runtime/simple_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/container_test_support.h"
#include "framework/runtime/qz_string.h"

namespace {

// GetNext returns the item at pos and moves pos on; pos turns null after the tail, which ends the
// loop. An empty list starts with a null position and gives an empty vector.
std::vector<void*> Items(const CQZSimpleList& list)
{
    std::vector<void*> items;
    for (auto pos = list.GetHeadPosition(); pos;)
        items.push_back(list.GetNext(pos));
    return items;
}

TEST(CQZSimpleListTest, InsertionsAtNullPositions)
{
    CQZSimpleList list;
    EXPECT_TRUE(list.IsPtrListValid());
    // A null position means the end of the list on the side of the insertion: InsertBefore puts
    // the item at the head, InsertAfter at the tail. The content grows as 1; 1 2; 0 1 2; 0 1 5 2;
    // 0 4 1 5 2. Position x stays usable throughout, though its neighbours change.
    auto x = list.InsertBefore(nullptr, FakePointer(1));
    EXPECT_EQ(x, list.GetHeadPosition());
    EXPECT_EQ(x, list.GetTailPosition());
    list.InsertAfter(nullptr, FakePointer(2));
    EXPECT_EQ(FakePointer(2), list.GetTail());
    list.InsertBefore(nullptr, FakePointer(0));
    list.InsertAfter(x, FakePointer(5));
    list.InsertBefore(x, FakePointer(4));
    EXPECT_EQ((std::vector<void*>{FakePointer(0), FakePointer(4), FakePointer(1), FakePointer(5), FakePointer(2)}), Items(list));
    EXPECT_EQ(5, list.GetCount());
    EXPECT_TRUE(list.IsPtrListValid());

    // Walking from the tail tests the backward links, which the forward walk in Items does not
    // use.
    std::vector<void*> backwards;
    for (auto pos = list.GetTailPosition(); pos;)
        backwards.push_back(list.GetPrev(pos));
    EXPECT_EQ((std::vector<void*>{FakePointer(2), FakePointer(5), FakePointer(1), FakePointer(4), FakePointer(0)}), backwards);
}

TEST(CQZSimpleListTest, FindAndFindIndex)
{
    CQZSimpleList list;
    auto a = list.AddTail(FakePointer(1));
    auto b = list.AddTail(FakePointer(2));
    auto c = list.AddTail(FakePointer(1));
    EXPECT_EQ(a, list.Find(FakePointer(1)));
    // Starting at b leaves out the equal item at a, so the second 1 is found.
    EXPECT_EQ(c, list.Find(FakePointer(1), b));
    EXPECT_EQ(nullptr, list.Find(FakePointer(9)));
    // Three items give the indexes 0 to 2; one below and one above yield null instead of a
    // position.
    EXPECT_EQ(nullptr, list.FindIndex(-1));
    EXPECT_EQ(nullptr, list.FindIndex(3));
    EXPECT_EQ(b, list.FindIndex(1));
}

TEST(CQZSimpleListTest, RemovingTheTail)
{
    CQZSimpleList list;
    list.AddTail(FakePointer(1));
    auto middle = list.AddTail(FakePointer(2));
    auto tail = list.AddTail(FakePointer(3));
    // For the tail, the position form returns the item before it, as no item follows.
    EXPECT_EQ(middle, list.RemoveAt(tail));
    EXPECT_EQ(nullptr, list.RemoveAt(nullptr));

    auto newTail = list.AddTail(FakePointer(3));
    // The iterator form differs: removing the tail does not step back to the item before it but
    // gives the end iterator, whose node is null.
    auto it = list.RemoveAt(CQZSimpleList::Iterator(&list, newTail));
    EXPECT_EQ(nullptr, it.GetNode());
    EXPECT_TRUE(it == list.End());
    EXPECT_EQ((std::vector<void*>{FakePointer(1), FakePointer(2)}), Items(list));

    auto head = list.GetHeadPosition();
    // With an item behind the removed one, the iterator moves on to it, here from 1 to 2.
    auto next = list.RemoveAt(CQZSimpleList::Iterator(&list, head));
    EXPECT_EQ(FakePointer(2), *next);
    // The last item has no neighbour on either side, so the result is null.
    EXPECT_EQ(nullptr, list.RemoveAt(list.GetHeadPosition()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.IsPtrListValid());
}

TEST(CQZSimpleListTest, HeadAndTailRemovalReturnItems)
{
    CQZSimpleList list;
    for (uintptr_t i = 1; i <= 3; ++i)
        list.AddTail(FakePointer(i));
    EXPECT_EQ(FakePointer(1), list.RemoveHead());
    EXPECT_EQ(FakePointer(3), list.RemoveTail());
    EXPECT_EQ(1, list.GetCount());
    // With one item left, head and tail must be the same node.
    EXPECT_EQ(list.GetHeadPosition(), list.GetTailPosition());
}

TEST(CQZSimpleListTest, IteratorInsertions)
{
    CQZSimpleList list;
    list.AddTail(FakePointer(2));
    auto it = list.InsertBefore(list.Begin(), FakePointer(1));
    EXPECT_EQ(FakePointer(1), *it);
    // The 9 goes between 1 and 2, and the returned iterator is tied to the list it came from.
    auto after = list.InsertAfter(it, FakePointer(9));
    EXPECT_EQ(&list, after.GetList());
    EXPECT_EQ((std::vector<void*>{FakePointer(1), FakePointer(9), FakePointer(2)}), Items(list));
    std::vector<void*> walked;
    for (auto i = list.Begin(); i != list.End(); ++i)
        walked.push_back(*i);
    EXPECT_EQ(Items(list), walked);
}

TEST(CQZSimpleListTest, OffListSlotReadsNullAndAbsorbsWrites)
{
    CQZSimpleList list;
    list.AddTail(FakePointer(1));
    auto tail = list.AddTail(FakePointer(2));

    auto pos = tail;
    // GetAtNext first moves pos, then returns a reference to the item there. From the tail pos
    // becomes null, and the reference leads to a slot outside the list.
    void*& slot = list.GetAtNext(pos);
    EXPECT_EQ(nullptr, pos);
    EXPECT_EQ(nullptr, slot);
    // The write must change no item, and the 7 must not show up in the next read outside the list,
    // made before the head below.
    slot = FakePointer(7);
    pos = list.GetHeadPosition();
    void*& before = list.GetAtPrev(pos);
    EXPECT_EQ(nullptr, pos);
    EXPECT_EQ(nullptr, before);
    EXPECT_EQ((std::vector<void*>{FakePointer(1), FakePointer(2)}), Items(list));

    pos = list.GetHeadPosition();
    EXPECT_EQ(FakePointer(2), list.GetAtNext(pos));
    EXPECT_EQ(tail, pos);
    const CQZSimpleList& view = list;
    EXPECT_EQ(nullptr, view.GetAtNext(pos));
    // Another list's slot is its own.
    CQZSimpleList other;
    auto otherPos = other.AddTail(FakePointer(3));
    void*& otherSlot = other.GetAtNext(otherPos);
    // GetAtNext moved pos above, so it is set back to the tail. The addresses must differ, or a
    // write through one list could be read through the other.
    pos = tail;
    EXPECT_NE(&otherSlot, &list.GetAtNext(pos));
}

TEST(CQZSimpleListTest, IsPtrListValidCatchesBrokenState)
{
    struct Broken : CQZSimpleList {
        void Set(int32_t count, bool head, bool tail)
        {
            m_nCount = count;
            static CNode node{nullptr, nullptr, nullptr};
            static CNode other{nullptr, nullptr, nullptr};
            m_pHead = head ? &node : nullptr;
            m_pTail = tail ? &other : nullptr;
        }
        // Runs before the base destructor, which must not find the static nodes: they were not
        // allocated with new and cannot be deleted.
        ~Broken() override
        {
            m_pHead = nullptr;
            m_pTail = nullptr;
            m_nCount = 0;
        }
    };
    // Head and tail are different nodes here, so a count of 1 with both set is invalid, while a
    // count of 2 passes although the nodes are not linked: the links are not followed.
    struct Case {
        int32_t count;
        bool head;
        bool tail;
        bool valid;
    } cases[] = {{0, false, false, true}, {1, false, false, false}, {1, true, false, false},
                 {0, false, true, false}, {1, true, true, false},   {2, true, true, true},
                 {-1, true, true, false}};
    for (const auto& c : cases) {
        Broken list;
        list.Set(c.count, c.head, c.tail);
        EXPECT_EQ(c.valid, list.IsPtrListValid()) << c.count << c.head << c.tail;
    }
}

int CompareValues(void* a, void* b)
{
    // Compared as numbers and not subtracted, since a pointer-sized difference may not fit in an
    // int.
    auto x = reinterpret_cast<uintptr_t>(a);
    auto y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(CQZSimpleListTest, CoSortBothWays)
{
    struct Case {
        bool descending;
        std::vector<void*> items;
        std::vector<void*> others;
    } cases[] = {
        {false, {FakePointer(1), FakePointer(2), FakePointer(3)}, {FakePointer('b'), FakePointer('c'), FakePointer('a')}},
        {true, {FakePointer(3), FakePointer(2), FakePointer(1)}, {FakePointer('a'), FakePointer('c'), FakePointer('b')}},
    };
    for (const auto& c : cases) {
        CQZSimpleList list;
        CQZSimpleList other;
        // The pairs are 3a, 1b and 2c. Ascending they become 1b 2c 3a, descending 3a 2c 1b, so the
        // second list shows the moves of the first.
        for (uintptr_t v : {3, 1, 2})
            list.AddTail(FakePointer(v));
        for (char v : {'a', 'b', 'c'})
            other.AddTail(FakePointer(static_cast<uintptr_t>(v)));
        list.InsertionCoSort(&CompareValues, &other, c.descending);
        EXPECT_EQ(c.items, Items(list));
        EXPECT_EQ(c.others, Items(other));
    }

    CQZSimpleList list;
    CQZSimpleList shorter;
    for (uintptr_t v : {2, 1})
        list.AddTail(FakePointer(v));
    // A second list with fewer items must not stop the sort; its single item stays where it is.
    shorter.AddTail(FakePointer(5));
    list.InsertionCoSort(&CompareValues, &shorter, false);
    EXPECT_EQ((std::vector<void*>{FakePointer(1), FakePointer(2)}), Items(list));
    EXPECT_EQ((std::vector<void*>{FakePointer(5)}), Items(shorter));
}

TEST(CQZStringListTest, OwnsItsStrings)
{
    auto* list = new CQZStringList;
    list->AddTail(new CQZString("one"));
    list->AddTail(new CQZString("two"));
    list->AddTail(new CQZString("three"));
    auto tail = list->GetTailPosition();
    // Unlike the plain list's iterator form, this one steps back to the item before a removed
    // tail.
    auto it = list->RemoveAt(CQZSimpleList::Iterator(list, tail));
    ASSERT_NE(nullptr, it.GetNode());
    EXPECT_STREQ("two", *static_cast<CQZString*>(*it));

    // Removing at the end iterator takes nothing away, so the count stays 2.
    auto end = list->RemoveAt(list->End());
    EXPECT_TRUE(end == list->End());
    EXPECT_EQ(2, list->GetCount());

    list->RemoveTailString();
    EXPECT_EQ(1, list->GetCount());
    EXPECT_EQ(nullptr, list->RemoveAt(nullptr));
    // Destroying the list frees the remaining string (checked under the address sanitizer).
    delete list;
}

TEST(CQZStringListTest, RemoveAllFreesStringsAndNodes)
{
    CQZStringList list;
    list.AddTail(new CQZString("a"));
    list.AddTail(new CQZString("b"));
    EXPECT_EQ(0, list.RemoveAll());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.IsPtrListValid());
    // The emptied list must still accept items.
    auto pos = list.AddTail(new CQZString("c"));
    EXPECT_EQ(nullptr, list.RemoveAt(pos));
}

} // namespace
