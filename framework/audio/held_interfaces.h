// Lists of interfaces whose holder keeps one reference to each: the volume's advise sinks, a
// player's stream-info responses, a stream's dry notifications.
#pragma once

#include <algorithm>
#include <vector>

// Lists p with a reference; false for null or for one listed already.
template <class I>
bool QZHoldOnce(std::vector<I*>& held, I* p)
{
    if (!p || std::find(held.begin(), held.end(), p) != held.end())
        return false;
    p->AddRef();
    held.push_back(p);
    return true;
}

// Takes p off the list and releases it; false for null or for one not listed.
template <class I>
bool QZLetGo(std::vector<I*>& held, I* p)
{
    const auto it = std::find(held.begin(), held.end(), p);
    if (!p || it == held.end())
        return false;
    held.erase(it);
    p->Release();
    return true;
}

// Releases every listed interface and empties the list.
template <class I>
void QZLetGoAll(std::vector<I*>& held)
{
    for (I* p : held)
        p->Release();
    held.clear();
}
