// Rule books: counting and reading the rules of the text, their subscription flags for a set
// of variables, the thresholds of one variable, and enabling and disabling rules.
#include "framework/engine/asm/asm_rule_book.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "framework/runtime/factory_conveniences.h"

namespace {

// The longest token the reader keeps; later characters of a token are dropped.
constexpr size_t kMaxTokenLength = 2048;

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The ";" characters outside quotes, at most the largest 16-bit count.
uint16_t CountRules(const char* pszText)
{
    // Text after the last ";" does not count as a rule, so "a;b" has one. The limit of 0xFFFF
    // keeps the final cast from wrapping, and a quote left open hides every later ";".
    uint32_t ulCount = 0;
    bool bSingle = false;
    bool bDouble = false;
    for (const char* p = pszText; *p && ulCount < 0xFFFF; ++p) {
        if (*p == '\'' && !bDouble)
            bSingle = !bSingle;
        else if (*p == '"' && !bSingle)
            bDouble = !bDouble;
        else if (*p == ';' && !bSingle && !bDouble)
            ++ulCount;
    }
    return static_cast<uint16_t>(ulCount);
}

// A value truncated to an integer, NaN as 0 and out-of-range values held at the ends.
int32_t Truncate(float value)
{
    // NaN fails every comparison below, so it must be caught before the cast, which is undefined
    // for NaN and for values outside the integer range.
    if (std::isnan(value))
        return 0;
    // The limit is 2147483648 because the largest 32-bit integer, 2147483647, has no exact float
    // and would round up to it.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The integer value of a C-string property, 0 when absent.
int64_t IntegerProperty(IQZValues* pProps, const char* pszName, bool& bPresent)
{
    bPresent = false;
    IQZBuffer* pValue = nullptr;
    if (!pProps || QZ_FAILED(pProps->GetPropertyCString(pszName, pValue)) || !pValue)
        return 0;
    // Presence means only that the property exists: unreadable or non-numeric content still counts
    // as present, with the value 0.
    bPresent = true;
    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    std::string text;
    // The buffer need not end in a zero byte, so the scan is bounded by its length.
    if (QZ_SUCCEEDED(pValue->Get(pData, ulLength)) && pData)
        text.assign(reinterpret_cast<const char*>(pData), strnlen(reinterpret_cast<const char*>(pData), ulLength));
    pValue->Release();
    // Reading stops at the first character that is not part of the number, so "20000 bps" yields
    // 20000.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

} // namespace

ASMRule::~ASMRule()
{
    delete m_pRuleExpression;
    QZReleaseAndNull(m_pRuleProps);
}

// Replaces any earlier expression, so bounds that DeleteRule moved are gone after a new parse.
// Whitespace is dropped everywhere, and "$Bandwidth > 100" is parsed as "$Bandwidth>100".
void ASMRule::SetExpression(const char* pszText)
{
    delete m_pRuleExpression;
    m_pRuleExpression = new ASMRuleExpression;
    std::string text;
    for (const char* p = pszText; *p; ++p) {
        if (!IsWhitespace(*p))
            text.push_back(*p);
    }
    m_pRuleExpression->m_pHead =
        ASMRuleExpression::Parse(text.data(), static_cast<uint32_t>(text.size()), m_pRuleExpression->m_ulNumThresholds);
}

ASMRuleBook::ASMRuleBook(IUnknown* pContext, const char* pszRuleBook) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
    // A constructor has no return value, so the outcome of Init is kept here for the owner to
    // check.
    m_LastError = Init(pszRuleBook);
}

ASMRuleBook::~ASMRuleBook()
{
    delete[] m_pRules;
    delete[] m_pValidRulesArray;
    delete[] m_pDeletedRulesArray;
    delete[] m_pRuleBook;
    QZReleaseAndNull(m_pContext);
}

QZRESULT ASMRuleBook::Init(const char* pszRuleBook)
{
    m_ulNumThresholds = 1;
    const uint16_t unCount = pszRuleBook ? CountRules(pszRuleBook) : 0;
    // A missing text, or one without a complete rule, is a valid empty book and not an error.
    if (unCount == 0)
        return QZR_OK;

    m_pRules = new (std::nothrow) ASMRule[unCount];
    const size_t length = std::strlen(pszRuleBook);
    m_pRuleBook = new (std::nothrow) char[length + 1];
    bool bMade = m_pRules && m_pRuleBook;
    // Stops at the first rule whose property set cannot be made; deleting the rules below also
    // releases the sets already created.
    for (uint16_t i = 0; bMade && i < unCount; ++i)
        bMade = QZ_SUCCEEDED(CreateValuesCCF(m_pRules[i].m_pRuleProps, m_pContext)) && m_pRules[i].m_pRuleProps;
    if (!bMade) {
        delete[] m_pRules;
        m_pRules = nullptr;
        delete[] m_pRuleBook;
        m_pRuleBook = nullptr;
        return QZR_OUTOFMEMORY;
    }
    // The book keeps its own copy because Reset parses the text again on each ReCompute, long
    // after the caller's string may be gone.
    std::memcpy(m_pRuleBook, pszRuleBook, length + 1);
    // Set only once the rules and their property sets exist: after a failed Init the count stays
    // behind at its earlier value, and loops over the rules never meet a half-made one.
    m_unNumRules = unCount;
    return Reset();
}

// Splits a token at its first "=": AverageBandwidth="20000" becomes the name AverageBandwidth and
// the value 20000 without its quotes. Any failure to store it is reported as out of memory.
QZRESULT ASMRuleBook::SetProperty(ASMRule& rule, const char* pszToken, const char* pszEquals)
{
    const std::string name(pszToken, pszEquals);
    std::string value(pszEquals + 1);
    if (!value.empty() && value.front() == '"') {
        value.erase(0, 1);
        if (!value.empty())
            value.pop_back();
    }
    QZRESULT result = SetCStringPropertyCCF(rule.m_pRuleProps, name.c_str(), value.c_str(), m_pContext);
    return QZ_FAILED(result) ? QZR_OUTOFMEMORY : QZR_OK;
}

QZRESULT ASMRuleBook::Reset()
{
    // The deletion flags go together with the bounds those deletions had moved, as parsing builds
    // fresh expressions. The enabled flags in m_pValidRulesArray are kept, and ReCompute depends
    // on that.
    delete[] m_pDeletedRulesArray;
    m_pDeletedRulesArray = nullptr;

    QZRESULT result = QZR_OK;
    if (m_pRuleBook) {
        uint16_t unRule = 0;
        bool bSingle = false;
        bool bDouble = false;
        bool bConditionSeen = false;
        std::string token;
        for (const char* p = m_pRuleBook; *p && unRule < m_unNumRules && QZ_SUCCEEDED(result); ++p) {
            const char c = *p;
            // Quote characters only switch the state here and still enter the token below;
            // SetProperty strips the double ones from values. A quote of one kind inside the other
            // is ordinary text.
            if (c == '"' && !bSingle) {
                bDouble = !bDouble;
            } else if (c == '\'' && !bDouble) {
                bSingle = !bSingle;
            } else if (!bDouble && (c == ',' || c == ';')) {
                ASMRule& rule = m_pRules[unRule];
                // The "#" test must come before the search for "=", or a condition such as
                // #$Bandwidth>=100 would be stored as a property.
                if (!token.empty() && token.front() == '#') {
                    // Only the first condition of a rule is used; later ones are skipped until ";"
                    // starts the next rule.
                    if (!bConditionSeen) {
                        rule.SetExpression(token.c_str() + 1);
                        m_ulNumThresholds += rule.m_pRuleExpression->m_ulNumThresholds;
                        bConditionSeen = true;
                    }
                } else if (const char* pszEquals = std::strchr(token.c_str(), '=')) {
                    result = SetProperty(rule, token.c_str(), pszEquals);
                }
                token.clear();
                if (c == ';') {
                    ++unRule;
                    bConditionSeen = false;
                }
                continue;
            } else if (IsWhitespace(c) && !bSingle && !bDouble) {
                // Whitespace between tokens vanishes, but inside quotes it belongs to the value.
                continue;
            }
            if (token.size() < kMaxTokenLength)
                token.push_back(c);
        }
    }
    // The flag arrays are prepared even when parsing failed, yet the parsing error is the one
    // returned.
    QZRESULT arrays = InitRulesArray();
    return QZ_FAILED(result) ? result : arrays;
}

// Turns the enabled flags into subscriptions: all rules are parsed afresh, then each disabled one
// is deleted in ascending order. The order matters, since each deletion can move the bounds the
// next one compares.
QZRESULT ASMRuleBook::ReCompute()
{
    QZRESULT result = Reset();
    // Returning here also avoids reading m_pValidRulesArray, which may be null after a failure.
    if (QZ_FAILED(result))
        return result;
    for (uint16_t i = 0; i < m_unNumRules && QZ_SUCCEEDED(result); ++i) {
        if (m_pValidRulesArray[i] == 0)
            result = DeleteRule(i);
    }
    return result;
}

bool ASMRuleBook::IsLive(uint16_t unRule) const
{
    // A rule without a condition has no range and is never live in this sense, though
    // GetSubscription still subscribes it. The index must already be below m_unNumRules.
    return m_pRules[unRule].m_pRuleExpression && !(m_pDeletedRulesArray && m_pDeletedRulesArray[unRule]);
}

// Returns 1 when no other live rule has the same bounds and root operator, so that deleting this
// rule would leave its range without a rule. If two rules share a range, the answer for either is
// 0. An invalid index or a rule without a condition also gives 1.
int32_t ASMRuleBook::CheckCurrentRangeEmpty(uint16_t unRule)
{
    if (unRule >= m_unNumRules || !m_pRules[unRule].m_pRuleExpression)
        return 1;
    ASMRuleExpression& rule = *m_pRules[unRule].m_pRuleExpression;
    // Bounds are compared as floats, so large ones that differ slightly can be equal: 16777217
    // becomes 16777216.
    const float lower = static_cast<float>(rule.GetLowerBound());
    const float upper = static_cast<float>(rule.GetUpperBound());
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (i == unRule || !IsLive(i))
            continue;
        ASMRuleExpression& other = *m_pRules[i].m_pRuleExpression;
        if (static_cast<float>(other.GetLowerBound()) == lower && static_cast<float>(other.GetUpperBound()) == upper &&
            other.GetRootOperator() == rule.GetRootOperator())
            return 0;
    }
    return 1;
}

QZRESULT ASMRuleBook::DeleteRule(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return QZR_FAIL;
    QZRESULT result = InitRulesArray();
    if (QZ_FAILED(result))
        return result;

    uint16_t unRight = 0;
    uint16_t unLeft = 0;
    bool bRightFound = false;
    bool bLeftFound = false;
    // Finds the first live rule at each end of the ranges; an end that is not found stays at index
    // 0. The rule being deleted still takes part, as its flag is not set yet.
    for (uint16_t i = 0; i < m_unNumRules && !(bRightFound && bLeftFound); ++i) {
        if (!IsLive(i))
            continue;
        ASMRuleExpression& rule = *m_pRules[i].m_pRuleExpression;
        if (!bRightFound && rule.IsRightEdge()) {
            unRight = i;
            bRightFound = true;
        }
        if (!bLeftFound && rule.IsLeftEdge()) {
            unLeft = i;
            bLeftFound = true;
        }
    }

    // A rule without a condition has no range to hand over and is only marked.
    if (ASMRuleExpression* pDeleted = m_pRules[unRule].m_pRuleExpression) {
        const float lower = static_cast<float>(pDeleted->GetLowerBound());
        const int32_t lUpper = pDeleted->GetUpperBound();
        const float upper = static_cast<float>(lUpper);
        if (unRule == unLeft) {
            // The lowest range goes: the next range starts at 0.
            if (CheckCurrentRangeEmpty(unRule) == 1) {
                // With ranges 0 to 100 and 100 to 200, deleting the first makes the second start
                // at 0. Only rules later in the text are considered.
                for (uint16_t i = unRule + 1; i < m_unNumRules; ++i) {
                    if (IsLive(i) && static_cast<float>(m_pRules[i].m_pRuleExpression->GetLowerBound()) == upper)
                        m_pRules[i].m_pRuleExpression->SetLeft(0);
                }
            }
        } else if (unRule < unRight) {
            if (unLeft < unRule && CheckCurrentRangeEmpty(unRule) == 0) {
                for (uint16_t i = 0; i < unRule; ++i) {
                    if (IsLive(i) && static_cast<float>(m_pRules[i].m_pRuleExpression->GetUpperBound()) == lower)
                        m_pRules[i].m_pRuleExpression->SetRight(lUpper);
                }
            }
        } else if (CheckCurrentRangeEmpty(unRule) == 1) {
            // The highest range goes: the range below it loses its upper bound.
            for (uint16_t i = 0; i < unRule; ++i) {
                if (IsLive(i) && static_cast<float>(m_pRules[i].m_pRuleExpression->GetUpperBound()) == upper)
                    m_pRules[i].m_pRuleExpression->SetRight(-1);
            }
        }
    }
    // Marked last: set earlier, the flag would hide this rule from the edge search above, and it
    // could never be recognised as the lowest.
    m_pDeletedRulesArray[unRule] = 1;
    return QZR_OK;
}

QZRESULT ASMRuleBook::FindVariable(int32_t* pFound, const char* pszVariable)
{
    // The caller's array must have room for one entry per rule; rules without a condition get 0.
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        const ASMRuleExpression* pExpression = m_pRules[i].m_pRuleExpression;
        pFound[i] = pExpression && ASMRuleExpression::RFindVariable(pExpression->m_pHead, pszVariable) ? 1 : 0;
    }
    return QZR_OK;
}

// After success both arrays exist. Existing arrays are kept with their contents, so repeated calls
// are harmless.
QZRESULT ASMRuleBook::InitRulesArray()
{
    if (!m_pValidRulesArray) {
        m_pValidRulesArray = new (std::nothrow) int32_t[m_unNumRules + 1];
        if (!m_pValidRulesArray)
            return QZR_OUTOFMEMORY;
        // Rules start out enabled.
        std::fill_n(m_pValidRulesArray, m_unNumRules + 1, 1);
    }
    if (!m_pDeletedRulesArray) {
        // The trailing parentheses zero the array, so no rule starts out deleted.
        m_pDeletedRulesArray = new (std::nothrow) int32_t[m_unNumRules + 1]();
        if (!m_pDeletedRulesArray) {
            delete[] m_pValidRulesArray;
            m_pValidRulesArray = nullptr;
            return QZR_OUTOFMEMORY;
        }
    }
    return QZR_OK;
}

QZRESULT ASMRuleBook::Enable(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return QZR_INVALID_PARAMETER;
    QZRESULT result = InitRulesArray();
    // Only the wish is recorded; GetSubscription looks at the deletion flags, which follow at the
    // next ReCompute. The same holds for Disable.
    if (QZ_SUCCEEDED(result))
        m_pValidRulesArray[unRule] = 1;
    return result;
}

QZRESULT ASMRuleBook::Disable(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return QZR_INVALID_PARAMETER;
    QZRESULT result = InitRulesArray();
    if (QZ_SUCCEEDED(result))
        m_pValidRulesArray[unRule] = 0;
    return result;
}

QZRESULT ASMRuleBook::GetSubscription(int32_t* pSubscriptions, IQZValues* pVariables)
{
    // Deletion is tested first, so a deleted rule stays off even without a condition. Results are
    // cut to integers, and a value of 0.5 therefore counts as not subscribed.
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        const ASMRuleExpression* pExpression = m_pRules[i].m_pRuleExpression;
        if (m_pDeletedRulesArray && m_pDeletedRulesArray[i])
            pSubscriptions[i] = 0;
        else if (!pExpression)
            pSubscriptions[i] = 1;
        else
            pSubscriptions[i] = Truncate(ASMRuleExpression::REvaluate(pExpression->m_pHead, pVariables));
    }
    return QZR_OK;
}

QZRESULT ASMRuleBook::GetProperties(uint16_t unRule, IQZValues*& pProps)
{
    // An invalid index still returns QZR_OK, so callers must test the pointer. A pointer that is
    // not null carries a reference the caller has to release.
    pProps = unRule < m_unNumRules ? m_pRules[unRule].m_pRuleProps : nullptr;
    if (pProps)
        pProps->AddRef();
    return QZR_OK;
}

// On entry ulNumThresholds is the room in the array, on return the number of values written. The
// result is strictly ascending.
QZRESULT ASMRuleBook::GetPreEvaluate(float* pThresholds, uint32_t& ulNumThresholds, IQZValues* pVariables,
                                     const char* pszVariable)
{
    std::vector<float> list;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (const ASMRuleExpression* pExpression = m_pRules[i].m_pRuleExpression) {
            bool bDepends = false;
            ASMRuleExpression::RPreEvaluate(pExpression->m_pHead, pVariables, pszVariable, list, bDepends);
        }
    }

    // The sum is 64 bits wide, because the bandwidths of several rules together can pass the
    // 32-bit range.
    int64_t llSum = 0;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        const ASMRule& rule = m_pRules[i];
        if (rule.m_pRuleExpression &&
            Truncate(ASMRuleExpression::REvaluate(rule.m_pRuleExpression->m_pHead, pVariables)) == 0)
            continue;
        bool bPresent = false;
        llSum += IntegerProperty(rule.m_pRuleProps, "AverageBandwidth", bPresent);
        // Only the presence of this property matters, not its value: a rule with 20000 and DropByN
        // adds 20001.
        IntegerProperty(rule.m_pRuleProps, "DropByN", bPresent);
        if (bPresent)
            ++llSum;
    }
    list.push_back(static_cast<float>(llSum));
    // Zero joins the list so that it is a threshold even if no condition mentions it.
    list.push_back(0.0f);
    // NaN values sort last and are never written (none is greater than the last written).
    std::sort(list.begin(), list.end(), [](float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); });

    const uint32_t ulRoom = ulNumThresholds;
    uint32_t ulWritten = 0;
    for (float value : list) {
        if (ulWritten == ulRoom)
            break;
        // Equal neighbours are written once: 20000, 0, 34000, 20000 comes out as 0, 20000, 34000.
        // If the room runs out, the highest values are the ones left off.
        if (ulWritten == 0 || value > pThresholds[ulWritten - 1])
            pThresholds[ulWritten++] = value;
    }
    ulNumThresholds = ulWritten;
    return QZR_OK;
}

bool ASMRuleBook::HasExpression() const
{
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pRules[i].m_pRuleExpression)
            return true;
    }
    return false;
}

// At least 2, because GetPreEvaluate adds the bandwidth sum and zero even when no rule has a
// condition.
uint32_t ASMRuleBook::GetNumThresholds() const { return std::max<uint32_t>(m_ulNumThresholds, 2); }
