// Conditions of rule books: parsing a condition into a tree, evaluating it for a set of
// variables, the pre-evaluation that collects the values at which a condition on one
// variable changes, and the bandwidth edges that deleting a rule moves.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>
#include <utility>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/runtime/qz_buffer_interfaces.h"

namespace {

// Any one of these characters splits a condition, even where it forms no known operator, as a lone
// "=" does.
bool IsOperatorChar(char c)
{
    return c == '!' || c == '&' || c == '<' || c == '=' || c == '>' || c == '|';
}

// The operator at s[0] (with s[1] when it completes one) and its length in characters.
Node::Operator ReadOperator(const char* s, uint32_t ulRemaining, uint32_t& ulLength)
{
    static const struct {
        char text[3];
        Node::Operator op;
    } pairs[] = {
        {">=", Node::kGreaterEqual}, {"<=", Node::kLessEqual}, {"==", Node::kEqual},
        {"!=", Node::kNotEqual},     {"&&", Node::kAnd},       {"||", Node::kOr},
    };
    // Pairs are tried before single characters; otherwise ">=5000" would be read as ">" with
    // "=5000" as its right operand. The length check keeps s[1] inside the text.
    if (ulRemaining >= 2) {
        for (const auto& pair : pairs) {
            if (s[0] == pair.text[0] && s[1] == pair.text[1]) {
                ulLength = 2;
                return pair.op;
            }
        }
    }
    ulLength = 1;
    if (s[0] == '<')
        return Node::kLess;
    if (s[0] == '>')
        return Node::kGreater;
    return Node::kNone;
}

// The index of the first character at depth 0 that satisfies pred, or ulLength.
template <class Pred>
uint32_t FindAtDepthZero(const char* s, uint32_t ulLength, Pred pred)
{
    // Parentheses are counted before the test, so characters inside a group are skipped. An
    // unmatched ")" takes the depth below 0 and hides what follows until a "(" brings it back.
    int32_t depth = 0;
    for (uint32_t i = 0; i < ulLength; ++i) {
        if (s[i] == '(')
            ++depth;
        else if (s[i] == ')')
            --depth;
        if (depth == 0 && pred(s[i]))
            return i;
    }
    return ulLength;
}

// Converting a double outside the range of float is undefined in C++, so such values become
// infinities of the same sign first.
float ToFloat(double value)
{
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Decimal conversion of the leading digits, held at the largest 32-bit value.
int32_t LeadingDigits(const char* s, uint32_t ulLength)
{
    // The 64-bit accumulator cannot overflow, because the limit is tested after each digit:
    // "3000000000" stops at 2147483647. Reading ends at the first non-digit, so "5000x" gives
    // 5000.
    int64_t value = 0;
    for (uint32_t i = 0; i < ulLength && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

// An absent variable, a null set and text that is no number all count as 0, so a condition never
// fails to evaluate.
float ReadVariable(const char* pszName, IQZValues* pVariables)
{
    IQZBuffer* pValue = nullptr;
    if (!pVariables || !pszName || QZ_FAILED(pVariables->GetPropertyCString(pszName, pValue)) || !pValue)
        return 0.0f;
    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    std::string text;
    // strnlen bounds the read by the buffer's length in case there is no terminator, and the copy
    // lets the buffer be released before the text is converted.
    if (QZ_SUCCEEDED(pValue->Get(pData, ulLength)) && pData)
        text.assign(reinterpret_cast<const char*>(pData), strnlen(reinterpret_cast<const char*>(pData), ulLength));
    pValue->Release();
    return ToFloat(std::strtod(text.c_str(), nullptr));
}

float Compare(Node::Operator op, float left, float right, bool bOpenUpperBound)
{
    // With bOpenUpperBound set, -1 on the right of "<" or "<=" means no upper limit. The parser
    // drops signs, so a constant of -1 comes from SetRight and not from the text.
    const bool bUnbounded = bOpenUpperBound && right == -1.0f;
    switch (op) {
    case Node::kGreater:
        return left > right ? 1.0f : 0.0f;
    case Node::kLess:
        return bUnbounded || left < right ? 1.0f : 0.0f;
    case Node::kGreaterEqual:
        return left >= right ? 1.0f : 0.0f;
    case Node::kLessEqual:
        return bUnbounded || left <= right ? 1.0f : 0.0f;
    case Node::kEqual:
        return left == right ? 1.0f : 0.0f;
    case Node::kNotEqual:
        return left != right ? 1.0f : 0.0f;
    case Node::kAnd:
        return left != 0.0f && right != 0.0f ? 1.0f : 0.0f;
    case Node::kOr:
        return left != 0.0f || right != 0.0f ? 1.0f : 0.0f;
    case Node::kNone:
        break;
    }
    return 0.0f;
}

bool IsComparison(Node::Operator op)
{
    return op == Node::kGreater || op == Node::kLess || op == Node::kGreaterEqual || op == Node::kLessEqual ||
           op == Node::kEqual || op == Node::kNotEqual;
}

// Swapping the operands needs the mirrored operator to keep the result: 5000 > x becomes x < 5000.
// The remaining operators are symmetric and stay as they are.
Node::Operator MirrorRuleOperator(Node::Operator op)
{
    switch (op) {
    case Node::kGreater:
        return Node::kLess;
    case Node::kLess:
        return Node::kGreater;
    case Node::kGreaterEqual:
        return Node::kLessEqual;
    case Node::kLessEqual:
        return Node::kGreaterEqual;
    default:
        return op;
    }
}

bool IsBandwidthVariable(const Node* pNode)
{
    return pNode && pNode->kind == Node::kVariable && strcasecmp(pNode->name, "Bandwidth") == 0;
}

// Whether the node compares "Bandwidth" with an integer constant; such a node is turned so
// that the variable is its left child.
bool NormaliseBandwidthComparison(Node* pNode)
{
    // Works on the tree itself, which is why the bound getters built on it are not const. A second
    // call finds the variable on the left already and changes nothing. A decimal constant such as
    // 2.5 does not qualify.
    if (!pNode || pNode->kind != Node::kOperator || !pNode->left || !pNode->right)
        return false;
    if (IsBandwidthVariable(pNode->right) && pNode->left->kind == Node::kInteger) {
        std::swap(pNode->left, pNode->right);
        pNode->op = MirrorRuleOperator(pNode->op);
    }
    return IsBandwidthVariable(pNode->left) && pNode->right->kind == Node::kInteger;
}

// Position decides the side, not the operator: in "($Bandwidth>=5000)&&($Bandwidth<10000)" this is
// the left comparison. A single comparison is both its own lower and upper side.
Node* RuleLowerSide(Node* pRoot)
{
    if (!pRoot || pRoot->kind != Node::kOperator)
        return nullptr;
    return pRoot->left && pRoot->left->kind == Node::kOperator ? pRoot->left : pRoot;
}

Node* RuleUpperSide(Node* pRoot)
{
    if (!pRoot || pRoot->kind != Node::kOperator)
        return nullptr;
    return pRoot->right && pRoot->right->kind == Node::kOperator ? pRoot->right : pRoot;
}

Node* ParseRuleNode(const char* s, uint32_t ulLength, uint32_t& ulCounter, uint32_t ulDepth, bool& bTooDeep);

} // namespace

ASMRuleExpression::~ASMRuleExpression() { RDelete(m_pHead); }

Node* ASMRuleExpression::Parse(const char* s, uint32_t ulLength, uint32_t& ulCounter)
{
    bool bTooDeep = false;
    Node* pNode = ParseRuleNode(s, ulLength, ulCounter, 0, bTooDeep);
    // A tree cut off at the limit would evaluate to something the text does not say, so the part
    // already built is deleted as a whole. Variables counted up to then stay in ulCounter.
    if (bTooDeep) {
        RDelete(pNode);
        return nullptr;
    }
    return pNode;
}

namespace {

// Strips enclosing parentheses, then splits at the first operator outside parentheses, else looks
// for a variable, else for a number. The left part holds no further operator at its own level and
// the right part takes the rest, hence grouping to the right without precedence.
Node* ParseRuleNode(const char* s, uint32_t ulLength, uint32_t& ulCounter, uint32_t ulDepth, bool& bTooDeep)
{
    // This also bounds the recursion of evaluation, search and deletion, since no deeper tree is
    // built.
    if (ulDepth > ASMRuleExpression::kMaxDepth) {
        bTooDeep = true;
        return nullptr;
    }
    // Enclosing parentheses.
    while (ulLength > 0 && s[0] == '(') {
        // Finds the partner of the first "(". In "(a)&&(b)" it lies before the end, so nothing may
        // be stripped, or "a)&&(b" would remain. Without a partner there is no node. Stripping
        // loops instead of recursing, so redundant parentheses add no depth.
        int32_t depth = 0;
        uint32_t ulClose = ulLength;
        for (uint32_t i = 0; i < ulLength; ++i) {
            if (s[i] == '(')
                ++depth;
            else if (s[i] == ')' && --depth == 0) {
                ulClose = i;
                break;
            }
        }
        if (ulClose == ulLength)
            return nullptr;
        if (ulClose != ulLength - 1)
            break;
        ++s;
        ulLength -= 2;
    }
    if (ulLength == 0)
        return nullptr;

    const uint32_t ulOperator = FindAtDepthZero(s, ulLength, IsOperatorChar);
    if (ulOperator < ulLength) {
        Node* pNode = new Node;
        pNode->kind = Node::kOperator;
        uint32_t ulOperatorLength = 1;
        pNode->op = ReadOperator(s + ulOperator, ulLength - ulOperator, ulOperatorLength);
        // An empty or unreadable operand leaves a null child, which evaluates to 0: ">5" compares
        // 0 with 5.
        pNode->left = ParseRuleNode(s, ulOperator, ulCounter, ulDepth + 1, bTooDeep);
        const uint32_t ulRight = ulOperator + ulOperatorLength;
        // Once the limit is hit the right side is not parsed, but the node is still returned so
        // that Parse can reach and delete what hangs below it.
        if (!bTooDeep)
            pNode->right = ParseRuleNode(s + ulRight, ulLength - ulRight, ulCounter, ulDepth + 1, bTooDeep);
        return pNode;
    }

    const uint32_t ulDollar = FindAtDepthZero(s, ulLength, [](char c) { return c == '$'; });
    if (ulDollar < ulLength) {
        Node* pNode = new Node;
        pNode->kind = Node::kVariable;
        // The name runs from the "$" to the end of this piece of text, and anything before the "$"
        // is ignored.
        const uint32_t ulNameLength = ulLength - ulDollar - 1;
        pNode->name = new char[ulNameLength + 1];
        std::memcpy(pNode->name, s + ulDollar + 1, ulNameLength);
        pNode->name[ulNameLength] = '\0';
        // Counts occurrences, not distinct names, because each one can contribute a threshold of
        // its own.
        ++ulCounter;
        return pNode;
    }

    const uint32_t ulDigit = FindAtDepthZero(s, ulLength, [](char c) { return c >= '0' && c <= '9'; });
    if (ulDigit < ulLength) {
        Node* pNode = new Node;
        const char* pNumber = s + ulDigit;
        const uint32_t ulNumberLength = ulLength - ulDigit;
        if (std::memchr(pNumber, '.', ulNumberLength)) {
            pNode->kind = Node::kFloat;
            // The text is a slice of a longer condition, so strtod gets a terminated copy and
            // cannot read into the characters after it.
            const std::string text(pNumber, ulNumberLength);
            pNode->fraction = ToFloat(std::strtod(text.c_str(), nullptr));
        } else {
            pNode->kind = Node::kInteger;
            pNode->integer = LeadingDigits(pNumber, ulNumberLength);
        }
        return pNode;
    }
    return nullptr;
}

} // namespace

float ASMRuleExpression::REvaluate(const Node* pNode, IQZValues* pVariables)
{
    if (!pNode)
        return 0.0f;
    switch (pNode->kind) {
    case Node::kVariable:
        return ReadVariable(pNode->name, pVariables);
    case Node::kInteger:
        return static_cast<float>(pNode->integer);
    case Node::kFloat:
        return pNode->fraction;
    case Node::kOperator:
        break;
    }
    const float left = REvaluate(pNode->left, pVariables);
    const float right = REvaluate(pNode->right, pVariables);
    // Passing true lets an upper bound of -1, as left by a widened rule, accept any bandwidth.
    return Compare(pNode->op, left, right, true);
}

// Treats a comparison with the named variable as one that can be true and records the value it is
// compared with. With $PacketLoss at 1, "($Bandwidth>=5000)&&($PacketLoss<2)" keeps 5000 for
// "Bandwidth". At 3 the right side is 0, the condition cannot hold at any bandwidth, and 5000 is
// removed again.
float ASMRuleExpression::RPreEvaluate(const Node* pNode, IQZValues* pVariables, const char* pszName,
                                      std::vector<float>& list, bool& bDepends)
{
    bDepends = false;
    if (!pNode)
        return 0.0f;
    switch (pNode->kind) {
    case Node::kVariable:
        bDepends = pszName && strcasecmp(pNode->name, pszName) == 0;
        return ReadVariable(pNode->name, pVariables);
    case Node::kInteger:
        return static_cast<float>(pNode->integer);
    case Node::kFloat:
        return pNode->fraction;
    case Node::kOperator:
        break;
    }

    // Marks where this subtree's records begin, so that dropping them leaves those of earlier
    // siblings and rules in the list.
    const size_t start = list.size();
    bool bLeftDepends = false;
    bool bRightDepends = false;
    const float left = RPreEvaluate(pNode->left, pVariables, pszName, list, bLeftDepends);
    const float right = RPreEvaluate(pNode->right, pVariables, pszName, list, bRightDepends);

    if (IsComparison(pNode->op)) {
        if (bRightDepends || bLeftDepends) {
            list.resize(start);
            // Records the side opposite the variable: 5000 for both "$Bandwidth<5000" and
            // "5000>$Bandwidth". It replaces whatever the operands had recorded themselves.
            list.push_back(bRightDepends ? left : right);
            bDepends = true;
            return 1.0f;
        }
        list.resize(start);
        return Compare(pNode->op, left, right, false);
    }
    // One side must depend on the variable while the other is non-zero; a constant false side
    // makes the thresholds of its partner meaningless.
    if (pNode->op == Node::kAnd && ((left != 0.0f && bRightDepends) || (right != 0.0f && bLeftDepends))) {
        bDepends = true;
        return 1.0f;
    }
    // Records of both sides survive as soon as one side depends on the variable or holds; only two
    // constant false sides end in 0.
    if (pNode->op == Node::kOr && (bLeftDepends || bRightDepends || left != 0.0f || right != 0.0f)) {
        bDepends = true;
        return 1.0f;
    }
    list.resize(start);
    return 0.0f;
}

void ASMRuleExpression::RDelete(Node* pNode)
{
    if (!pNode)
        return;
    // Children go before their parent, and each node has a single owner. Nodes other than
    // variables have a null name, for which delete[] does nothing.
    RDelete(pNode->left);
    RDelete(pNode->right);
    delete[] pNode->name;
    delete pNode;
}

bool ASMRuleExpression::RFindVariable(const Node* pNode, const char* pszName)
{
    if (!pNode || !pszName)
        return false;
    if (pNode->kind == Node::kVariable)
        return strcasecmp(pNode->name, pszName) == 0;
    return RFindVariable(pNode->left, pszName) || RFindVariable(pNode->right, pszName);
}

int32_t ASMRuleExpression::GetBwValue(Node* pNode)
{
    // A result of 0 can mean either a bound of 0 or no bandwidth comparison at all; callers cannot
    // tell these apart here.
    return NormaliseBandwidthComparison(pNode) ? pNode->right->integer : 0;
}

// For "$Bandwidth<5000" this gives 5000, the same as GetUpperBound, because both sides are the
// root.
int32_t ASMRuleExpression::GetLowerBound() { return GetBwValue(RuleLowerSide(m_pHead)); }

int32_t ASMRuleExpression::GetUpperBound() { return GetBwValue(RuleUpperSide(m_pHead)); }

Node::Operator ASMRuleExpression::GetRootOperator() const
{
    return m_pHead && m_pHead->kind == Node::kOperator ? m_pHead->op : Node::kNone;
}

bool ASMRuleExpression::IsRightEdge()
{
    // The normalisation has to run before the operator is read: "5000<=$Bandwidth" counts as ">="
    // only after it. A range joined by "&&" is no right edge, since its root is not a comparison.
    return NormaliseBandwidthComparison(m_pHead) &&
           (m_pHead->op == Node::kGreater || m_pHead->op == Node::kGreaterEqual);
}

// True for any non-zero bound on either side, so "$Bandwidth>=5000" satisfies both this and
// IsRightEdge.
bool ASMRuleExpression::IsLeftEdge() { return GetLowerBound() != 0 || GetUpperBound() != 0; }

void ASMRuleExpression::SetLeft(int32_t lValue)
{
    Node* pSide = RuleLowerSide(m_pHead);
    // Only the constant changes and the operator stays, so ">=5000" set to 0 becomes ">=0". A side
    // with "<" or "<=" is left alone, which protects the upper bound of a single comparison.
    if (NormaliseBandwidthComparison(pSide) && (pSide->op == Node::kGreater || pSide->op == Node::kGreaterEqual))
        pSide->right->integer = lValue;
}

void ASMRuleExpression::SetRight(int32_t lValue)
{
    Node* pSide = RuleUpperSide(m_pHead);
    // Setting -1 turns "<10000" into "<-1", which REvaluate takes as unlimited.
    if (NormaliseBandwidthComparison(pSide) && (pSide->op == Node::kLess || pSide->op == Node::kLessEqual))
        pSide->right->integer = lValue;
}
