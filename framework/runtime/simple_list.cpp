/*
 * Implements a doubly linked list of untyped pointers and a string list that also deletes its
 * items. InsertBefore, InsertAfter and RemoveNode do the linking and keep head, tail and count in
 * agreement, and the other single-node operations go through them. The string list overrides
 * RemoveAll and RemoveAt to delete the string before its node goes. Removing a node leaves every
 * Position or Iterator at it dangling.
 */
#include "framework/runtime/simple_list.h"

#include <new>
#include <utility>

#include "framework/runtime/qz_string.h"

CQZSimpleList::~CQZSimpleList()
{
    // By now a derived part is already destroyed, so CQZStringList has to free its strings in its
    // own destructor.
    CQZSimpleList::RemoveAll();
}

// Looks at the two ends and the count without walking the nodes, so a broken link in the middle
// goes unnoticed.
bool CQZSimpleList::IsPtrListValid() const
{
    if (!m_pHead && !m_pTail)
        return m_nCount == 0;
    if (!m_pHead || !m_pTail)
        return false;
    if (m_nCount == 1)
        return m_pHead == m_pTail;
    return m_nCount >= 0;
}

int CQZSimpleList::RemoveAll()
{
    CNode* node = m_pHead;
    while (node) {
        CNode* next = node->next;
        delete node;
        --m_nCount;
        node = next;
    }
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_nCount = 0;
    return 0;
}

CQZSimpleList::Position CQZSimpleList::RemoveNode(CNode* node)
{
    // Chosen before the delete, while the node's links can still be read.
    CNode* result = node->next ? node->next : node->prev;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_pHead = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_pTail = node->prev;
    delete node;
    --m_nCount;
    return result;
}

CQZSimpleList::Position CQZSimpleList::RemoveAt(Position pos)
{
    if (!pos)
        return nullptr;
    return RemoveNode(pos);
}

CQZSimpleList::Position CQZSimpleList::InsertBefore(Position pos, void* item)
{
    // In an empty list pos stays null even after this, and the new node becomes both head and
    // tail.
    if (!pos)
        pos = m_pHead;
    auto* node = new (std::nothrow) CNode{nullptr, pos, item};
    if (!node)
        return nullptr;
    if (pos) {
        node->prev = pos->prev;
        if (pos->prev)
            pos->prev->next = node;
        else
            m_pHead = node;
        pos->prev = node;
    } else {
        m_pHead = node;
        m_pTail = node;
    }
    ++m_nCount;
    return node;
}

CQZSimpleList::Position CQZSimpleList::InsertAfter(Position pos, void* item)
{
    if (!pos)
        pos = m_pTail;
    auto* node = new (std::nothrow) CNode{pos, nullptr, item};
    // Nothing has been linked yet, so a failed allocation leaves the list as it was.
    if (!node)
        return nullptr;
    if (pos) {
        node->next = pos->next;
        if (pos->next)
            pos->next->prev = node;
        else
            m_pTail = node;
        pos->next = node;
    } else {
        m_pHead = node;
        m_pTail = node;
    }
    ++m_nCount;
    return node;
}

CQZSimpleList::Position CQZSimpleList::Find(void* item, Position start) const
{
    for (CNode* node = start ? start : m_pHead; node; node = node->next) {
        if (node->item == item)
            return node;
    }
    return nullptr;
}

CQZSimpleList::Iterator CQZSimpleList::RemoveAt(Iterator it)
{
    // The successor is read first because the Position overload returns the preceding node when
    // the tail goes. Here a removed tail gives the end iterator instead.
    CNode* next = it.GetNode()->next;
    RemoveAt(it.GetNode());
    return Iterator(it.GetList(), next);
}

CQZSimpleList::Iterator CQZSimpleList::InsertBefore(Iterator it, void* item)
{
    return Iterator(it.GetList(), InsertBefore(it.GetNode(), item));
}

CQZSimpleList::Iterator CQZSimpleList::InsertAfter(Iterator it, void* item)
{
    return Iterator(it.GetList(), InsertAfter(it.GetNode(), item));
}

void CQZSimpleList::Dump(const char*) const {}

// The item is handed back undeleted, so on a string list the caller takes over the string.
void* CQZSimpleList::RemoveHead()
{
    void* item = m_pHead->item;
    RemoveNode(m_pHead);
    return item;
}

void* CQZSimpleList::RemoveTail()
{
    void* item = m_pTail->item;
    RemoveNode(m_pTail);
    return item;
}

void*& CQZSimpleList::GetNext(Position& pos)
{
    CNode* node = pos;
    pos = node->next;
    return node->item;
}

void* CQZSimpleList::GetNext(Position& pos) const
{
    CNode* node = pos;
    pos = node->next;
    return node->item;
}

void*& CQZSimpleList::GetPrev(Position& pos)
{
    CNode* node = pos;
    pos = node->prev;
    return node->item;
}

void* CQZSimpleList::GetPrev(Position& pos) const
{
    CNode* node = pos;
    pos = node->prev;
    return node->item;
}

void*& CQZSimpleList::GetAtNext(Position& pos)
{
    pos = pos->next;
    if (pos)
        return pos->item;
    // Cleared each time, because a caller may have stored something through the reference returned
    // earlier.
    m_nilSlot = nullptr;
    return m_nilSlot;
}

void* CQZSimpleList::GetAtNext(Position& pos) const
{
    pos = pos->next;
    return pos ? pos->item : nullptr;
}

void*& CQZSimpleList::GetAtPrev(Position& pos)
{
    pos = pos->prev;
    if (pos)
        return pos->item;
    m_nilSlot = nullptr;
    return m_nilSlot;
}

void* CQZSimpleList::GetAtPrev(Position& pos) const
{
    pos = pos->prev;
    return pos ? pos->item : nullptr;
}

CQZSimpleList::Position CQZSimpleList::FindIndex(int32_t n) const
{
    if (n < 0 || n >= m_nCount)
        return nullptr;
    CNode* node = m_pHead;
    while (n-- > 0)
        node = node->next;
    return node;
}

namespace {

// The target must be in the list, as the walk ends only on reaching it.
int32_t IndexOf(const CQZSimpleList& list, CQZSimpleList::CNode* target)
{
    int32_t index = 0;
    for (auto pos = list.GetHeadPosition(); pos != target; pos = pos->next)
        ++index;
    return index;
}

} // namespace

void CQZSimpleList::InsertionCoSort(CompareFunc compare, CQZSimpleList* other, bool descending)
{
    const bool coSort = other && other->GetCount() == m_nCount;
    // After each pass the items up to current are final. Ascending, 3, 1, 2 becomes 1, 3, 2 and
    // then 1, 2, 3. Among equal items the earliest is picked, but a swap can still change the
    // order of equals.
    for (CNode* current = m_pHead; current; current = current->next) {
        CNode* best = current;
        for (CNode* later = current->next; later; later = later->next) {
            const int order = compare(later->item, best->item);
            if (descending ? order > 0 : order < 0)
                best = later;
        }
        if (best == current)
            continue;
        std::swap(current->item, best->item);
        if (coSort) {
            // Nodes keep their places, so an index names the matching pair in both lists. Each
            // swap walks the lists again to find it.
            CNode* a = other->FindIndex(IndexOf(*this, current));
            CNode* b = other->FindIndex(IndexOf(*this, best));
            std::swap(a->item, b->item);
        }
    }
}

CQZStringList::~CQZStringList()
{
    CQZStringList::RemoveAll();
}

int CQZStringList::RemoveAll()
{
    // The strings go first, since the base version frees the nodes that point to them.
    for (CNode* node = m_pHead; node; node = node->next)
        delete static_cast<CQZString*>(node->item);
    return CQZSimpleList::RemoveAll();
}

CQZSimpleList::Position CQZStringList::RemoveAt(Position pos)
{
    if (!pos)
        return nullptr;
    delete static_cast<CQZString*>(pos->item);
    return RemoveNode(pos);
}

CQZSimpleList::Iterator CQZStringList::RemoveAt(Iterator it)
{
    if (it.GetList() == this && !it.GetNode())
        return End();
    // Unlike the base version, this uses the position RemoveAt returns. In A, B, removing B yields
    // A, so a loop that removes until End() would go on to remove A too.
    return Iterator(this, RemoveAt(it.GetNode()));
}

void CQZStringList::Dump(const char*) const {}

void CQZStringList::RemoveTailString()
{
    // The list must not be empty, as the tail is read without a check.
    delete static_cast<CQZString*>(m_pTail->item);
    RemoveNode(m_pTail);
}
