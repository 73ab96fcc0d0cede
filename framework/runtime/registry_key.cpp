/*
 * Finds the start of each component once, in the constructor, and lets AppendNext cut one piece
 * per call from those offsets. After a failed parse the error stays set and AppendNext yields
 * nothing.
 */
#include "framework/runtime/registry_key.h"

#include <new>

namespace {

constexpr int32_t kMaxComponents = 254;
constexpr char kSeparator = '.';

}  // namespace

Key::Key(const char* pszName)
{
    if (!pszName) {
        m_error = QZR_FAIL;
        return;
    }
    try {
        m_name = pszName;
        m_starts.push_back(0);
        for (uint32_t i = 1; i < m_name.size(); ++i) {
            if (m_name[i] != kSeparator)
                continue;
            if (static_cast<int32_t>(m_starts.size()) >= kMaxComponents) {
                m_error = QZR_UNEXPECTED;
                return;
            }
            m_starts.push_back(i);
        }
        m_nCount = static_cast<int32_t>(m_starts.size());
        // The closing entry gives the last component an end too: "a.b" yields 0, 1, 3, hence the
        // pieces "a" and ".b".
        m_starts.push_back(static_cast<uint32_t>(m_name.size()));
    } catch (const std::bad_alloc&) {
        m_error = QZR_OUTOFMEMORY;
    }
}

bool Key::AppendNext(std::string& path)
{
    if (m_error != QZR_OK || m_nNext >= m_nCount)
        return false;
    uint32_t from = m_starts[m_nNext];
    uint32_t to = m_starts[m_nNext + 1];
    path.append(m_name, from, to - from);
    ++m_nNext;
    return true;
}
