// Releases a held framework object and forgets it.
#pragma once

template <class T>
inline void ReleaseHeld(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}
