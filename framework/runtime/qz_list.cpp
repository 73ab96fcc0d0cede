#include "framework/runtime/qz_list.h"

#include <new>

namespace {

constexpr size_t kHeader = sizeof(void*);

void* AllocateBlock(IQZFastAlloc* allocator, size_t size)
{
    const size_t total = kHeader + size;
    void* block = allocator ? allocator->Alloc(static_cast<uint32_t>(total)) : new char[total];
    if (!block)
        throw std::bad_alloc();
    *static_cast<IQZFastAlloc**>(block) = allocator;
    return static_cast<char*>(block) + kHeader;
}

void FreeBlock(void* object)
{
    if (!object)
        return;
    char* block = static_cast<char*>(object) - kHeader;
    IQZFastAlloc* allocator = *reinterpret_cast<IQZFastAlloc**>(block);
    if (allocator)
        allocator->Free(block);
    else
        delete[] block;
}

uint32_t Decrement(std::atomic<int32_t>& count, bool& last)
{
    const int32_t left = count.fetch_sub(1) - 1;
    last = left == 0;
    return static_cast<uint32_t>(left);
}

} // namespace

void* QZFastAllocated::operator new(size_t size)
{
    return AllocateBlock(nullptr, size);
}

void* QZFastAllocated::operator new(size_t size, IQZFastAlloc* allocator)
{
    return AllocateBlock(allocator, size);
}

void QZFastAllocated::operator delete(void* object)
{
    FreeBlock(object);
}

void QZFastAllocated::operator delete(void* object, IQZFastAlloc*)
{
    FreeBlock(object);
}

CQZList::CQZList(IQZFastAlloc* allocator) : m_pAllocator(allocator)
{
    if (m_pAllocator)
        m_pAllocator->AddRef();
}

CQZList::~CQZList()
{
    while (m_pHead) {
        IUnknown* item = Unlink(m_pHead);
        item->Release();
    }
    if (m_pAllocator)
        m_pAllocator->Release();
}

QZRESULT CQZList::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZList), QZ_QI_ENTRY(IQZList)};
    return QIFind(entries, iid, out);
}

bool CQZList::IsEmpty()
{
    return m_ulCount == 0;
}

uint32_t CQZList::GetCount()
{
    return m_ulCount;
}

IQZList* CQZList::AsConst()
{
    IQZList* view = new (m_pAllocator) CQZConstList(this);
    view->AddRef();
    return view;
}

CQZList::Node* CQZList::NodeOf(IQZListIterator* it)
{
    void* unknown = nullptr;
    if (QZ_FAILED(it->QueryInterface(IID_IQZListIteratorPrivate, &unknown)))
        return nullptr;
    auto* priv = static_cast<IQZListIteratorPrivate*>(unknown);
    auto* node = static_cast<Node*>(priv->GetNode());
    priv->Release();
    return node;
}

// A null position means before the head (after the tail), as in CQZSimpleList.
void CQZList::LinkBefore(Node* pos, IUnknown* item)
{
    if (!pos)
        pos = m_pHead;
    item->AddRef();
    auto* node = new (m_pAllocator) Node(pos ? pos->prev : nullptr, pos, item);
    if (node->prev)
        node->prev->next = node;
    else
        m_pHead = node;
    if (pos)
        pos->prev = node;
    else
        m_pTail = node;
    ++m_ulCount;
}

void CQZList::LinkAfter(Node* pos, IUnknown* item)
{
    if (!pos)
        pos = m_pTail;
    item->AddRef();
    auto* node = new (m_pAllocator) Node(pos, pos ? pos->next : nullptr, item);
    if (node->next)
        node->next->prev = node;
    else
        m_pTail = node;
    if (pos)
        pos->next = node;
    else
        m_pHead = node;
    ++m_ulCount;
}

IUnknown* CQZList::Unlink(Node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        m_pHead = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_pTail = node->prev;
    IUnknown* item = node->item;
    delete node;
    --m_ulCount;
    return item;
}

QZRESULT CQZList::InsertHead(IUnknown* item)
{
    LinkBefore(m_pHead, item);
    return QZR_OK;
}

QZRESULT CQZList::InsertTail(IUnknown* item)
{
    LinkAfter(m_pTail, item);
    return QZR_OK;
}

QZRESULT CQZList::InsertBefore(IQZListIterator* it, IUnknown* item)
{
    LinkBefore(NodeOf(it), item);
    return QZR_OK;
}

QZRESULT CQZList::InsertAfter(IQZListIterator* it, IUnknown* item)
{
    LinkAfter(NodeOf(it), item);
    return QZR_OK;
}

QZRESULT CQZList::Replace(IQZListIterator* it, IUnknown* item)
{
    Node* node = NodeOf(it);
    item->AddRef();
    node->item->Release();
    node->item = item;
    return QZR_OK;
}

IUnknown* CQZList::Remove(IQZListIterator* it)
{
    void* unknown = nullptr;
    if (QZ_FAILED(it->QueryInterface(IID_IQZListIteratorPrivate, &unknown)))
        return nullptr;
    auto* priv = static_cast<IQZListIteratorPrivate*>(unknown);
    auto* node = static_cast<Node*>(priv->GetNode());
    priv->Reset();
    priv->Release();
    return node ? Unlink(node) : nullptr;
}

IUnknown* CQZList::RemoveHead()
{
    return Unlink(m_pHead);
}

IUnknown* CQZList::RemoveTail()
{
    return Unlink(m_pTail);
}

IQZListIterator* CQZList::MakeIterator(Node* node)
{
    IQZListIterator* it = new (m_pAllocator) CQZListIterator(this, node);
    it->AddRef();
    return it;
}

IQZListIterator* CQZList::Begin()
{
    return MakeIterator(m_pHead);
}

IQZListIterator* CQZList::End()
{
    return MakeIterator(nullptr);
}

IUnknown* CQZList::GetHead()
{
    m_pHead->item->AddRef();
    return m_pHead->item;
}

IUnknown* CQZList::GetTail()
{
    m_pTail->item->AddRef();
    return m_pTail->item;
}

CQZConstList::CQZConstList(CQZList* list) : m_pList(list)
{
    m_pList->AddRef();
}

CQZConstList::~CQZConstList() = default;

QZRESULT CQZConstList::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZList), QZ_QI_ENTRY(IQZList)};
    return QIFind(entries, iid, out);
}

uint32_t CQZConstList::AddRef()
{
    return static_cast<uint32_t>(m_lCount.fetch_add(1) + 1);
}

uint32_t CQZConstList::Release()
{
    bool last = false;
    const uint32_t left = Decrement(m_lCount, last);
    if (last) {
        // The block goes back to the list's allocator, which the list keeps alive.
        CQZList* list = m_pList;
        delete this;
        list->Release();
    }
    return left;
}

IQZList* CQZConstList::AsConst()
{
    AddRef();
    return this;
}

CQZListIterator::CQZListIterator(CQZList* list, CQZList::Node* node) : m_pList(list), m_pNode(node)
{
    m_pList->AddRef();
}

CQZListIterator::~CQZListIterator() = default;

QZRESULT CQZListIterator::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZListIterator), QZ_QI_ENTRY(IQZListIterator),
                                  QZ_QI_ENTRY(IQZListIteratorPrivate)};
    return QIFind(entries, iid, out);
}

uint32_t CQZListIterator::AddRef()
{
    return static_cast<uint32_t>(m_lCount.fetch_add(1) + 1);
}

uint32_t CQZListIterator::Release()
{
    bool last = false;
    const uint32_t left = Decrement(m_lCount, last);
    if (last) {
        // The block goes back to the list's allocator, which the list keeps alive.
        CQZList* list = m_pList;
        delete this;
        list->Release();
    }
    return left;
}

bool CQZListIterator::IsEqual(IQZListIterator* other)
{
    void* unknown = nullptr;
    if (!other || QZ_FAILED(other->QueryInterface(IID_IQZListIteratorPrivate, &unknown)))
        return false;
    auto* priv = static_cast<IQZListIteratorPrivate*>(unknown);
    const bool equal = priv->GetList() == static_cast<IQZList*>(m_pList) && priv->GetNode() == m_pNode;
    priv->Release();
    return equal;
}

bool CQZListIterator::MoveNext()
{
    m_pNode = m_pNode->next;
    return m_pNode != nullptr;
}

bool CQZListIterator::MovePrev()
{
    m_pNode = m_pNode->prev;
    return m_pNode != nullptr;
}

IUnknown* CQZListIterator::GetItem()
{
    m_pNode->item->AddRef();
    return m_pNode->item;
}

QZRESULT CQZListIterator::Reset()
{
    m_pNode = nullptr;
    return QZR_OK;
}
