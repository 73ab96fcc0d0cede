/*
 * Ties a range of a parent buffer to one reference on the parent, taken at construction and
 * released at destruction.
 */
#include "framework/audio/buffer_fragment.h"

CQZBufferFragment::CQZBufferFragment(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength)
    : CQZBuffer(pParent->GetBuffer() + ulOffset, ulLength, false), m_pParent(pParent)
{
    m_pParent->AddRef();
}

CQZBufferFragment::~CQZBufferFragment()
{
    m_pParent->Release();
}
