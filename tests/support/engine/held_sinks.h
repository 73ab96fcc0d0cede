// The sinks a test stand-in holds (each once, with a reference), and a copy of them to tell
// while they may take themselves off. Header-only.
#pragma once

#include <algorithm>
#include <vector>

namespace engine_test {

template <class Sink>
class HeldSinks {
public:
    HeldSinks() = default;
    ~HeldSinks()
    {
        for (Sink* sink : m_sinks)
            sink->Release();
    }
    HeldSinks(const HeldSinks&) = delete;
    HeldSinks& operator=(const HeldSinks&) = delete;

    // False for none or for one already held.
    bool Add(Sink* pSink)
    {
        if (!pSink || std::find(m_sinks.begin(), m_sinks.end(), pSink) != m_sinks.end())
            return false;
        pSink->AddRef();
        m_sinks.push_back(pSink);
        return true;
    }
    // False for one not held.
    bool Remove(Sink* pSink)
    {
        auto it = std::find(m_sinks.begin(), m_sinks.end(), pSink);
        if (!pSink || it == m_sinks.end())
            return false;
        m_sinks.erase(it);
        pSink->Release();
        return true;
    }
    const std::vector<Sink*>& All() const { return m_sinks; }
    std::vector<Sink*> Snapshot() const { return m_sinks; }

private:
    std::vector<Sink*> m_sinks;
};

} // namespace engine_test
