// Stream rule books: the "ASMRuleBook" text of a stream or file header, a list of rules
// separated by ";", each an optional "#" condition over $-variables and a list of
// comma-separated property assignments. ASMRuleBook parses the text, evaluates the
// conditions for a set of variables, computes the bandwidths at which a book's subscription
// changes, and rebuilds the book after rules were switched off, widening the bandwidth
// ranges of the neighbours of a deleted rule so that no bandwidth is left without a rule.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// One node of a condition's expression tree.
struct Node {
    enum Kind : uint8_t { kVariable, kInteger, kFloat, kOperator };
    // kNone: a lone "=", "!", "&" or "|" that split the text but names no operator.
    enum Operator : uint8_t {
        kGreater,
        kLess,
        kGreaterEqual,
        kLessEqual,
        kEqual,
        kNotEqual,
        kAnd,
        kOr,
        kNone,
    };

    Kind kind = kInteger;
    Node* left = nullptr;
    Node* right = nullptr;
    // Owned copy of the text after "$" (variables only).
    char* name = nullptr;
    int32_t integer = 0;
    float fraction = 0.0f;
    Operator op = kNone;
};

class ASMRuleExpression {
public:
    using OperatorNode = Node;

    ASMRuleExpression() = default;
    ~ASMRuleExpression();
    ASMRuleExpression(const ASMRuleExpression&) = delete;
    ASMRuleExpression& operator=(const ASMRuleExpression&) = delete;

    // Operators and parentheses may nest this deep; a deeper condition gives no tree.
    static constexpr uint32_t kMaxDepth = 64;

    // The tree of the condition text (whitespace already removed). The counter grows by one
    // for every variable node made. Null for no node.
    static Node* Parse(const char* pText, uint32_t ulLength, uint32_t& ulCounter);
    // The node's value for the variables (C-string properties holding decimal numbers).
    static float REvaluate(const Node* pNode, IQZValues* pVariables);
    // The value of the node; records of the threshold computation are appended to list and
    // depends tells whether the value depends on the variable named pszName.
    static float RPreEvaluate(const Node* pNode, IQZValues* pVariables, const char* pszName,
                              std::vector<float>& list, bool& bDepends);
    static void RDelete(Node* pNode);
    // Whether the tree holds a variable of that name (ignoring case).
    static bool RFindVariable(const Node* pNode, const char* pszName);

    // Bandwidth edges. A bandwidth comparison compares the variable "Bandwidth" with an
    // integer constant; inspecting one normalises it to the variable on the left (the
    // operator mirrored), which never changes its value. GetBwValue gives its constant, 0
    // for any other node.
    static int32_t GetBwValue(Node* pNode);
    // The lower side is the root's left child when that is an operator, else the root; the
    // upper side likewise with the right child. LB and UB are their bandwidth values.
    int32_t GetLowerBound();
    int32_t GetUpperBound();
    // The root's operator, kNone for a root that is no operator.
    Node::Operator GetRootOperator() const;
    // The root is a bandwidth comparison ">" or ">=".
    bool IsRightEdge();
    bool IsLeftEdge();
    // Moves the lower side's ">"/">=" bound, or the upper side's "<"/"<=" bound (-1: none).
    void SetLeft(int32_t lValue);
    void SetRight(int32_t lValue);

    // Starts at 1, one more per variable node.
    uint32_t m_ulNumThresholds = 1;
    Node* m_pHead = nullptr;
};

class ASMRule {
public:
    ASMRule() = default;
    // Deletes the expression and releases the property list.
    ~ASMRule();
    ASMRule(const ASMRule&) = delete;
    ASMRule& operator=(const ASMRule&) = delete;

    // Replaces the expression by a new one parsed from a private copy of the text.
    void SetExpression(const char* pszText);

    IQZValues* m_pRuleProps = nullptr;
    ASMRuleExpression* m_pRuleExpression = nullptr;
};

class ASMRuleBook {
public:
    // Holds the context (its class factory makes the property lists and value buffers).
    ASMRuleBook(IUnknown* pContext, const char* pszRuleBook);
    ~ASMRuleBook();
    ASMRuleBook(const ASMRuleBook&) = delete;
    ASMRuleBook& operator=(const ASMRuleBook&) = delete;

    // Counts the rules, makes them with their property lists, keeps a copy of the text and
    // runs Reset. QZR_OUTOFMEMORY leaves a book without rules.
    QZRESULT Init(const char* pszRuleBook);
    // Parses the kept text into the rules again and clears the deleted marks.
    QZRESULT Reset();
    // Reset, then DeleteRule for every disabled rule in ascending order.
    QZRESULT ReCompute();
    QZRESULT Enable(uint16_t unRule);
    QZRESULT Disable(uint16_t unRule);
    // Makes missing enabled (all 1) and deleted (all 0) marks.
    QZRESULT InitRulesArray();

    // One flag per rule: 0 deleted, 1 without a condition, else the condition's value
    // truncated to an integer.
    QZRESULT GetSubscription(int32_t* pSubscriptions, IQZValues* pVariables);
    // The rule's property list with a reference (null when none).
    QZRESULT GetProperties(uint16_t unRule, IQZValues*& pProps);
    // The ascending distinct values at which the subscription changes with the named
    // variable, starting with 0. Count is the room of the array on entry (at most that many
    // are written) and the number written on return.
    QZRESULT GetPreEvaluate(float* pThresholds, uint32_t& ulNumThresholds, IQZValues* pVariables,
                            const char* pszVariable);
    bool HasExpression() const;
    // One flag per rule: 1 when its condition holds a variable of that name (ignoring case).
    QZRESULT FindVariable(int32_t* pFound, const char* pszVariable);
    // Marks the rule deleted and widens its live neighbours' bandwidth bounds over the range
    // it covered. QZR_FAIL for a number beyond the last rule.
    QZRESULT DeleteRule(uint16_t unRule);
    // 0 when another live rule has the same bounds and root operator as the rule, else 1.
    int32_t CheckCurrentRangeEmpty(uint16_t unRule);

    uint16_t GetNumRules() const { return m_unNumRules; }
    // The most values GetPreEvaluate can write: the threshold capacity, at least 2 (a book
    // without conditions writes 0 and the sum of its bandwidths).
    uint32_t GetNumThresholds() const;
    QZRESULT GetLastError() const { return m_LastError; }

private:
    // Not deleted and with a condition.
    bool IsLive(uint16_t unRule) const;
    QZRESULT SetProperty(ASMRule& rule, const char* pszToken, const char* pszEquals);

    QZRESULT m_LastError = QZR_OK;
    ASMRule* m_pRules = nullptr;
    uint16_t m_unNumRules = 0;
    // Raised by every parse by the counters of the rules with conditions, never lowered.
    uint32_t m_ulNumThresholds = 1;
    int32_t* m_pValidRulesArray = nullptr;
    int32_t* m_pDeletedRulesArray = nullptr;
    IUnknown* m_pContext = nullptr;
    char* m_pRuleBook = nullptr;
};
