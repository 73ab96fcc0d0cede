/*
 * Presents a list of reference-counted buffers as one byte sequence that can be edited without
 * copying. Edits share whole buffers or lay windows over parts of them, and the list owns one
 * reference to each fragment. Positions are resolved by adding up fragment sizes from the front.
 * Bytes are joined only when a caller asks for a contiguous range that crosses fragments; the
 * joined buffer then takes the place of what it covers, so the pointer handed out stays owned by
 * the list. Enumerators work on their own snapshot of the list. Because fragments may be shared
 * with callers, sizes are asked for anew and not stored.
 */
#include "framework/runtime/fragmented_buffer.h"

#include <algorithm>
#include <cstring>

#include "framework/runtime/factory_conveniences.h"

namespace {

// A window (offset, length) onto a parent buffer, used for fragments that take only part
// of a caller's buffer.
class _CBufferFragment : public CUnknownIMP, public IQZBuffer {
public:
    QZ_UNKNOWN_IMPL(_CBufferFragment)

    ~_CBufferFragment() override
    {
        QZReleaseAndNull(m_pParent);
        QZReleaseAndNull(m_pContext);
    }

    // A window referenced once, or null.
    static IQZBuffer* Make(IQZBuffer* pParent, IUnknown* pContext, uint32_t ulOffset, uint32_t ulLength)
    {
        _CBufferFragment* pWindow = nullptr;
        if (QZ_FAILED(CreateObject(&pWindow)))
            return nullptr;
        // The window keeps its parent alive, so a caller may release the parent right after Make.
        pParent->AddRef();
        pWindow->m_pParent = pParent;
        if (pContext)
            pContext->AddRef();
        pWindow->m_pContext = pContext;
        pWindow->m_ulOffset = ulOffset;
        pWindow->m_ulLength = ulLength;
        IQZBuffer* pBuffer = pWindow;
        pBuffer->AddRef();
        return pBuffer;
    }

    QZRESULT _ActualQI(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZBuffer)};
        return QIFind(entries, iid, out);
    }

    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override
    {
        if (!m_pParent)
            return QZR_UNEXPECTED;
        // ulLength goes both ways: a request longer than the window is refused, and success
        // answers the window's whole current size, even if less was asked for.
        if (ulLength > m_ulLength)
            return QZR_INVALID_PARAMETER;
        pData = GetBuffer();
        ulLength = GetSize();
        return QZR_OK;
    }

    // Writes within the parent at the window's offset.
    QZRESULT Set(const uint8_t* pData, uint32_t ulLength) override
    {
        // The limit is the parent's size and not the window's, so a longer Set widens the window.
        // With a parent of 100 bytes and offset 90, 10 bytes fit and 11 fail. The sum is taken in
        // 64 bits so that it cannot wrap. The bytes land in the parent itself and are seen by all
        // who share it.
        if (!m_pParent || !pData || uint64_t{m_ulOffset} + ulLength > m_pParent->GetSize())
            return QZR_FAIL;
        std::memcpy(m_pParent->GetBuffer() + m_ulOffset, pData, ulLength);
        m_ulLength = ulLength;
        return QZR_OK;
    }

    QZRESULT SetSize(uint32_t ulLength) override
    {
        // A window without a parent creates one of its own, which then starts at offset 0.
        if (!m_pParent) {
            QZRESULT res = CreateBufferCCF(m_pParent, m_pContext);
            if (QZ_FAILED(res))
                return res;
            m_ulOffset = 0;
        }
        // The parent is made to end where the window ends, which can also shorten it for other
        // windows on it. The window's own length changes only if that succeeded.
        QZRESULT res = m_pParent->SetSize(m_ulOffset + ulLength);
        if (QZ_SUCCEEDED(res))
            m_ulLength = ulLength;
        return res;
    }

    uint32_t GetSize() override
    {
        if (!m_pParent)
            return 0;
        const uint32_t ulParentSize = m_pParent->GetSize();
        // The parent may have shrunk since the window was made. A window at offset 10 of length 20
        // answers 5 when the parent has 15 bytes, and 0 when it has 10 or fewer.
        return ulParentSize > m_ulOffset ? std::min(m_ulLength, ulParentSize - m_ulOffset) : 0;
    }

    uint8_t* GetBuffer() override
    {
        // Asks the parent each time, since resizing can move its bytes. If the parent is a
        // fragmented buffer, this joins it.
        uint8_t* pParentBytes = m_pParent ? m_pParent->GetBuffer() : nullptr;
        return pParentBytes ? pParentBytes + m_ulOffset : nullptr;
    }

private:
    IQZBuffer* m_pParent = nullptr;
    IUnknown* m_pContext = nullptr;
    uint32_t m_ulOffset = 0;
    uint32_t m_ulLength = 0;
};

// An enumerator over a snapshot of fragment buffers.
class _CIQZEnumFragmentedBufferIMP : public CUnknownIMP, public IQZEnumFragmentedBuffer {
public:
    QZ_UNKNOWN_IMPL(_CIQZEnumFragmentedBufferIMP)

    ~_CIQZEnumFragmentedBufferIMP() override
    {
        for (IQZBuffer* pBuffer : m_snapshot)
            pBuffer->Release();
    }

    // Hands out one reference to the new enumerator. The index lets Clone start a copy at the
    // current place.
    static QZRESULT Make(const std::vector<IQZBuffer*>& buffers, uint32_t ulIndex, IQZEnumFragmentedBuffer** ppEnum)
    {
        _CIQZEnumFragmentedBufferIMP* pEnum = nullptr;
        QZRESULT res = CreateObject(&pEnum);
        if (QZ_FAILED(res))
            return res;
        pEnum->m_snapshot = buffers;
        // Copying the vector copies bare pointers, so the snapshot takes its own references. They
        // keep the fragments alive after the list has dropped them, but the bytes stay shared.
        for (IQZBuffer* pBuffer : pEnum->m_snapshot)
            pBuffer->AddRef();
        pEnum->m_ulIndex = ulIndex;
        *ppEnum = pEnum;
        pEnum->AddRef();
        return QZR_OK;
    }

    QZRESULT _ActualQI(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEnumFragmentedBuffer),
                                      QZ_QI_ENTRY(IQZEnumFragmentedBuffer)};
        return QIFind(entries, iid, out);
    }

    QZRESULT Reset() override
    {
        m_ulIndex = 0;
        return QZR_OK;
    }

    QZRESULT Next(uint32_t ulCount, IQZBuffer** ppBuffers, uint32_t* pulFetched) override
    {
        // The count may be left out only when one buffer is asked for, as the result code then
        // says whether it came.
        if (!ppBuffers || (ulCount != 1 && !pulFetched))
            return QZR_POINTER;
        if (m_snapshot.empty())
            return QZR_FAIL;
        // Cannot wrap, since Next and Skip both keep the index at or below the count. With 3
        // buffers left, a request for 5 hands out 3 and answers QZR_INCOMPLETE. The caller must
        // release each buffer it gets.
        const uint32_t ulRemaining = Count() - m_ulIndex;
        const uint32_t ulHanded = std::min(ulCount, ulRemaining);
        for (uint32_t i = 0; i < ulHanded; ++i) {
            ppBuffers[i] = m_snapshot[m_ulIndex + i];
            ppBuffers[i]->AddRef();
        }
        m_ulIndex += ulHanded;
        if (pulFetched)
            *pulFetched = ulHanded;
        return ulHanded < ulCount ? QZR_INCOMPLETE : QZR_OK;
    }

    QZRESULT Skip(uint32_t ulCount) override
    {
        // Landing exactly on the end counts as failure too: from the start of 3 buffers, Skip(2)
        // succeeds while Skip(3) fails and leaves the index at the end.
        if (uint64_t{m_ulIndex} + ulCount >= Count()) {
            m_ulIndex = Count();
            return QZR_FAIL;
        }
        m_ulIndex += ulCount;
        return QZR_OK;
    }

    QZRESULT Clone(IQZEnumFragmentedBuffer** ppEnum) override
    {
        if (!ppEnum)
            return QZR_POINTER;
        return Make(m_snapshot, m_ulIndex, ppEnum);
    }

private:
    uint32_t Count() const { return static_cast<uint32_t>(m_snapshot.size()); }

    std::vector<IQZBuffer*> m_snapshot;
    uint32_t m_ulIndex = 0;
};

// Copies bytes [ulStart, ulEnd) of a buffer to pDestination; a fragmented buffer is copied
// fragment by fragment so that it is not joined.
void _RecursiveBufferCopy(uint8_t* pDestination, IQZBuffer* pBuffer, uint32_t ulStart, uint32_t ulEnd)
{
    IQZFragmentedBuffer* pFragmented = nullptr;
    // A window answers only for IQZBuffer, so it is copied here through GetBuffer even when its
    // parent is fragmented.
    if (QZ_FAILED(pBuffer->QueryInterface(IID_IQZFragmentedBuffer, reinterpret_cast<void**>(&pFragmented)))) {
        std::memcpy(pDestination, pBuffer->GetBuffer() + ulStart, ulEnd - ulStart);
        return;
    }
    IQZEnumFragmentedBuffer* pEnum = nullptr;
    if (QZ_SUCCEEDED(pFragmented->GetEnumerator(&pEnum))) {
        uint32_t ulPieceStart = 0;
        IQZBuffer* pPiece = nullptr;
        while (ulPieceStart < ulEnd && pEnum->Next(1, &pPiece, nullptr) == QZR_OK) {
            const uint32_t ulPieceEnd = ulPieceStart + pPiece->GetSize();
            // Clips the wanted range to this piece, then shifts it into the piece's own positions.
            // Copying 5 to 12 out of pieces of 8 and 10 bytes takes 5 to 8 of the first to the
            // destination's start, then 0 to 4 of the second to destination + 3.
            const uint32_t ulFrom = std::max(ulStart, ulPieceStart);
            const uint32_t ulTo = std::min(ulEnd, ulPieceEnd);
            if (ulFrom < ulTo) {
                _RecursiveBufferCopy(pDestination + (ulFrom - ulStart), pPiece, ulFrom - ulPieceStart,
                                     ulTo - ulPieceStart);
            }
            pPiece->Release();
            ulPieceStart = ulPieceEnd;
        }
        pEnum->Release();
    }
    pFragmented->Release();
}

}  // namespace

QZRESULT CQZFragmentedBuffer::CreateInstance(IUnknown* pOuter, IUnknown** ppOut, IUnknown* pContext)
{
    if (!ppOut)
        return QZR_POINTER;
    *ppOut = nullptr;
    CQZFragmentedBuffer* pBuffer = nullptr;
    QZRESULT res = CreateObject(&pBuffer);
    if (QZ_FAILED(res))
        return res;
    if (pContext)
        pContext->AddRef();
    // Stored before aggregation, so the delete on failure gives the context reference back through
    // the destructor.
    pBuffer->m_pContext = pContext;
    res = pBuffer->SetupAggregation(pOuter, ppOut);
    if (QZ_FAILED(res))
        delete pBuffer;
    return res;
}

CQZFragmentedBuffer::~CQZFragmentedBuffer()
{
    for (IQZBuffer* pFragment : m_fragments)
        pFragment->Release();
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZFragmentedBuffer::_ActualQI(const GUID& iid, void** out)
{
    // Answering for IQZBuffer as well lets a fragmented buffer serve as a fragment of another.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFragmentedBuffer), QZ_QI_ENTRY(IQZFragmentedBuffer),
                                  QZ_QI_ENTRY(IQZBuffer)};
    return QIFind(entries, iid, out);
}

// Empty fragments are never found, because no position lies inside them: with sizes 4, 0 and 6,
// position 4 gives index 2 and start 4. At or past the end, the index is the fragment count and
// the start is the total size.
CQZFragmentedBuffer::Found CQZFragmentedBuffer::_FindFragment(uint32_t ulPosition)
{
    uint32_t ulStart = 0;
    for (size_t i = 0; i < m_fragments.size(); ++i) {
        const uint32_t ulSize = m_fragments[i]->GetSize();
        if (ulPosition >= ulStart && ulPosition - ulStart < ulSize)
            return {i, ulStart};
        ulStart += ulSize;
    }
    return {m_fragments.size(), ulStart};
}

IQZBuffer* CQZFragmentedBuffer::MakeFragment(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength)
{
    const uint32_t ulSize = pBuffer->GetSize();
    // Offset and length are clamped to the buffer, which is what lets QZ_REST_OF_BUFFER serve as a
    // length. With 10 bytes, offset 4 and length 20 take 6.
    const uint32_t ulFrom = std::min(ulOffset, ulSize);
    const uint32_t ulTake = std::min(ulLength, ulSize - ulFrom);
    // A buffer taken whole joins the list itself instead of through a window, so it stays shared
    // with the caller. Both paths return one reference for the caller to own.
    if (ulFrom == 0 && ulTake == ulSize) {
        pBuffer->AddRef();
        return pBuffer;
    }
    return _CBufferFragment::Make(pBuffer, m_pContext, ulFrom, ulTake);
}

IQZBuffer* CQZFragmentedBuffer::NewBuffer(uint32_t ulSize)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(CreateBufferCCF(pBuffer, m_pContext)))
        return nullptr;
    if (QZ_FAILED(pBuffer->SetSize(ulSize)))
        QZReleaseAndNull(pBuffer);
    return pBuffer;
}

void CQZFragmentedBuffer::PadTo(uint32_t ulPosition)
{
    const uint32_t ulSize = GetSize();
    if (ulPosition <= ulSize)
        return;
    // For 10 bytes and position 15 this adds a filler of 5, whose content is whatever the new
    // buffer holds.
    IQZBuffer* pFiller = NewBuffer(ulPosition - ulSize);
    if (pFiller)
        m_fragments.push_back(pFiller);
}

QZRESULT CQZFragmentedBuffer::GetEnumerator(IQZEnumFragmentedBuffer** ppEnum)
{
    if (!ppEnum)
        return QZR_POINTER;
    *ppEnum = nullptr;
    return _CIQZEnumFragmentedBufferIMP::Make(m_fragments, 0, ppEnum);
}

QZRESULT CQZFragmentedBuffer::Prepend(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength)
{
    if (!pBuffer)
        return QZR_UNEXPECTED;
    IQZBuffer* pFragment = MakeFragment(pBuffer, ulOffset, ulLength);
    if (!pFragment)
        return QZR_OUTOFMEMORY;
    // The list takes over the reference from MakeFragment; the caller keeps its own on pBuffer.
    m_fragments.insert(m_fragments.begin(), pFragment);
    return QZR_OK;
}

QZRESULT CQZFragmentedBuffer::Append(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength)
{
    if (!pBuffer)
        return QZR_UNEXPECTED;
    IQZBuffer* pFragment = MakeFragment(pBuffer, ulOffset, ulLength);
    if (!pFragment)
        return QZR_OUTOFMEMORY;
    m_fragments.push_back(pFragment);
    return QZR_OK;
}

QZRESULT CQZFragmentedBuffer::Insert(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength, uint32_t ulPosition)
{
    if (!pBuffer)
        return QZR_UNEXPECTED;
    const Found found = _FindFragment(ulPosition);
    // The position is at or past the end, so there is nothing to split and the bytes go last,
    // behind a filler if there is a gap.
    if (found.index == m_fragments.size()) {
        PadTo(ulPosition);
        return Append(pBuffer, ulOffset, ulLength);
    }
    IQZBuffer* pNew = MakeFragment(pBuffer, ulOffset, ulLength);
    if (!pNew)
        return QZR_OUTOFMEMORY;
    // The fragment is split around the new bytes; its part before may be empty.
    IQZBuffer* pSplit = m_fragments[found.index];
    // Splitting a fragment that starts at 10 and has 8 bytes at position 13 gives windows of 3 and
    // 5 bytes.
    const uint32_t ulRel = ulPosition - found.ulStart;
    IQZBuffer* pBefore = _CBufferFragment::Make(pSplit, m_pContext, 0, ulRel);
    IQZBuffer* pAfter = _CBufferFragment::Make(pSplit, m_pContext, ulRel, pSplit->GetSize() - ulRel);
    // All three pieces exist before the list is touched, so a failure leaves it as it was.
    if (!pBefore || !pAfter) {
        QZReleaseAndNull(pBefore);
        QZReleaseAndNull(pAfter);
        pNew->Release();
        return QZR_OUTOFMEMORY;
    }
    m_fragments[found.index] = pBefore;
    m_fragments.insert(m_fragments.begin() + static_cast<ptrdiff_t>(found.index) + 1, {pNew, pAfter});
    // Drops only the list's reference; the two windows still hold the old fragment.
    pSplit->Release();
    return QZR_OK;
}

QZRESULT CQZFragmentedBuffer::Replace(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength, uint32_t ulPosition)
{
    if (!pBuffer)
        return QZR_UNEXPECTED;
    const uint32_t ulTotal = GetSize();
    if (ulPosition >= ulTotal) {
        PadTo(ulPosition);
        return Append(pBuffer, ulOffset, ulLength);
    }
    IQZBuffer* pNew = MakeFragment(pBuffer, ulOffset, ulLength);
    if (!pNew)
        return QZR_OUTOFMEMORY;
    // The range ends at the total size at the latest. Writing 5 bytes at position 7 of 10 replaces
    // 3 and leaves 12.
    const uint32_t ulEnd = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{ulPosition} + ulLength, ulTotal));

    std::vector<IQZBuffer*> result;
    // A range inside a single fragment turns it into three, which is the largest growth.
    result.reserve(m_fragments.size() + 2);
    bool bPlaced = false;
    uint32_t ulStart = 0;
    // Every old reference is either moved into the result or released here. With fragments of 4
    // and 6 bytes, replacing 3 bytes at position 2 yields a window on the first 2, the new buffer,
    // and a window on the last 5 bytes of the second.
    for (IQZBuffer* pFragment : m_fragments) {
        const uint32_t ulSize = pFragment->GetSize();
        const uint32_t ulFragmentEnd = ulStart + ulSize;
        if (ulFragmentEnd <= ulPosition) {
            result.push_back(pFragment);
        } else {
            if (ulStart < ulPosition)
                result.push_back(_CBufferFragment::Make(pFragment, m_pContext, 0, ulPosition - ulStart));
            if (!bPlaced) {
                result.push_back(pNew);
                bPlaced = true;
            }
            if (ulFragmentEnd > ulEnd) {
                // A fragment that starts at or after the range's end gives 0 and is kept whole.
                // The AddRef in that case balances the Release below.
                const uint32_t ulTailFrom = std::max(ulEnd, ulStart) - ulStart;
                if (ulTailFrom == 0) {
                    pFragment->AddRef();
                    result.push_back(pFragment);
                } else {
                    result.push_back(_CBufferFragment::Make(pFragment, m_pContext, ulTailFrom, ulSize - ulTailFrom));
                }
            }
            pFragment->Release();
        }
        ulStart = ulFragmentEnd;
    }
    if (!bPlaced)
        result.push_back(pNew);
    // The old pointers end up in result, which may simply go away, since their references were
    // settled in the loop.
    m_fragments.swap(result);
    // Windows that could not be made leave their bytes out rather than a null fragment.
    m_fragments.erase(std::remove(m_fragments.begin(), m_fragments.end(), nullptr), m_fragments.end());
    return QZR_OK;
}

QZRESULT CQZFragmentedBuffer::Get(uint32_t ulPosition, uint32_t ulLength, uint8_t*& pData, uint32_t& ulSize)
{
    pData = nullptr;
    ulSize = 0;
    const uint32_t ulTotal = GetSize();
    // Reading at or past the end is no error: it answers a null pointer and size 0.
    if (ulPosition >= ulTotal)
        return QZR_OK;
    ulLength = std::min(ulLength, ulTotal - ulPosition);
    const Found found = _FindFragment(ulPosition);
    IQZBuffer* pFragment = m_fragments[found.index];
    // The range lies within one fragment, so the pointer goes straight into it without a copy. The
    // sum is taken in 64 bits.
    if (ulPosition - found.ulStart + uint64_t{ulLength} <= pFragment->GetSize()) {
        pData = pFragment->GetBuffer() + (ulPosition - found.ulStart);
        ulSize = ulLength;
        return QZR_OK;
    }
    IQZBuffer* pJoined = NewBuffer(ulLength);
    if (!pJoined)
        return QZR_OUTOFMEMORY;
    uint32_t ulStart = found.ulStart;
    const uint32_t ulEnd = ulPosition + ulLength;
    // With fragments of 4 and 6 bytes, a Get of 5 bytes at position 2 copies 2 from the first and
    // 3 from the second. The list then holds pieces of 2, 5 and 3 bytes, and the total is
    // unchanged.
    for (size_t i = found.index; i < m_fragments.size() && ulStart < ulEnd; ++i) {
        const uint32_t ulFragmentEnd = ulStart + m_fragments[i]->GetSize();
        const uint32_t ulFrom = std::max(ulPosition, ulStart);
        const uint32_t ulTo = std::min(ulEnd, ulFragmentEnd);
        if (ulFrom < ulTo)
            _RecursiveBufferCopy(pJoined->GetBuffer() + (ulFrom - ulPosition), m_fragments[i], ulFrom - ulStart,
                                 ulTo - ulStart);
        ulStart = ulFragmentEnd;
    }
    // The joined buffer goes in whole, so the list refers to the buffer itself. That keeps pData
    // valid after the Release below, until the list drops or changes that fragment.
    QZRESULT res = Replace(pJoined, 0, ulLength, ulPosition);
    if (QZ_SUCCEEDED(res)) {
        pData = pJoined->GetBuffer();
        ulSize = ulLength;
    }
    pJoined->Release();
    return res;
}

uint8_t* CQZFragmentedBuffer::GetBuffer(uint32_t ulPosition, uint32_t ulLength)
{
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    // The result code and size are not passed on: null means past the end or a failure, and fewer
    // bytes than asked for may be there.
    Get(ulPosition, ulLength, pData, ulSize);
    return pData;
}

QZRESULT CQZFragmentedBuffer::Get(uint8_t*& pData, uint32_t& ulLength)
{
    // ulLength is only an output here; its incoming value is ignored.
    return Get(0, QZ_REST_OF_BUFFER, pData, ulLength);
}

QZRESULT CQZFragmentedBuffer::Set(const uint8_t* pData, uint32_t ulLength)
{
    IQZBuffer* pBuffer = NewBuffer(0);
    if (!pBuffer)
        return QZR_OUTOFMEMORY;
    QZRESULT res = pBuffer->Set(pData, ulLength);
    // Overwrites from the front and leaves later bytes in place: setting 4 bytes on a buffer of 10
    // keeps its size at 10.
    if (QZ_SUCCEEDED(res))
        res = Replace(pBuffer, 0, ulLength, 0);
    pBuffer->Release();
    return res;
}

QZRESULT CQZFragmentedBuffer::SetSize(uint32_t ulLength)
{
    const uint32_t ulTotal = GetSize();
    if (ulLength > ulTotal) {
        IQZBuffer* pFiller = NewBuffer(ulLength - ulTotal);
        if (!pFiller)
            return QZR_OUTOFMEMORY;
        m_fragments.push_back(pFiller);
        return QZR_OK;
    }
    if (ulLength == ulTotal)
        return QZR_OK;
    // The new length lies below the total, so a fragment is always found. With sizes 4, 6 and 5,
    // SetSize(7) finds the second and keeps 3 of its bytes, while SetSize(4) finds it with nothing
    // to keep and removes it.
    const Found found = _FindFragment(ulLength);
    for (size_t i = found.index + 1; i < m_fragments.size(); ++i)
        m_fragments[i]->Release();
    m_fragments.resize(found.index + 1);
    IQZBuffer* pCut = m_fragments[found.index];
    const uint32_t ulKeep = ulLength - found.ulStart;
    if (ulKeep == 0) {
        m_fragments.pop_back();
    } else {
        IQZBuffer* pWindow = _CBufferFragment::Make(pCut, m_pContext, 0, ulKeep);
        // The cut fragment then stays whole in the list, although those after it are already gone.
        if (!pWindow)
            return QZR_OUTOFMEMORY;
        m_fragments.back() = pWindow;
    }
    // The list's reference goes last, after the window has taken its own.
    pCut->Release();
    return QZR_OK;
}

uint32_t CQZFragmentedBuffer::GetSize()
{
    uint32_t ulSize = 0;
    // Added up on each call, because a shared fragment can be resized through another reference.
    for (IQZBuffer* pFragment : m_fragments)
        ulSize += pFragment->GetSize();
    return ulSize;
}

uint8_t* CQZFragmentedBuffer::GetBuffer()
{
    // Joins all fragments into one block if there is more than one to cover, and answers null for
    // an empty buffer.
    return GetBuffer(0, QZ_REST_OF_BUFFER);
}
