// Parse tree node classes. Inner nodes are PSNonTerminalParseNode objects of
// one kind with an ordered child list; the other classes are leaves. A node
// never owns its children: every node of a parse belongs to the tree holder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"
#include "Parser/IParseTreeVisitor.h"
#include "Parser/PSNonTerminalMaps.h"
#include "Parser/PSTypes.h"

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_int32;
using Simba::Support::simba_uint16;
using Simba::Support::simba_uint32;
using Simba::Support::simba_uint64;
using Simba::Support::simba_wstring;

class PSNonTerminalParseNode;
class PSParseNode;

// Gives a grown child array back (see PSArena.h).
void PSKeepChildArray(PSParseNode** in_array, std::size_t in_capacity);

// The chains that the grammar builds to the left, by the kind of a nonterminal.
enum PSChainKind { PS_CHAIN_NONE, PS_CHAIN_OPERATOR, PS_CHAIN_JOIN, PS_CHAIN_SET };
inline PSChainKind ChainOf(PSNonTerminalType in_kind)
{
    switch (in_kind) {
    case PS_NT_AND:
    case PS_NT_OR:
    case PS_NT_BINARY_PLUS_SIGN:
    case PS_NT_BINARY_MINUS_SIGN:
    case PS_NT_MULTIPLICATION_SIGN:
    case PS_NT_DIVISION_SIGN:
    case PS_NT_CONCAT_SIGN: return PS_CHAIN_OPERATOR;
    case PS_NT_CROSS_JOIN:
    case PS_NT_INNER_JOIN:
    case PS_NT_LEFT_OUTER_JOIN:
    case PS_NT_OUTER_JOIN:
    case PS_NT_FULL_OUTER_JOIN: return PS_CHAIN_JOIN;
    case PS_NT_UNION:
    case PS_NT_UNION_ALL:
    case PS_NT_EXCEPT:
    case PS_NT_EXCEPT_ALL: return PS_CHAIN_SET;
    default: return PS_CHAIN_NONE;
    }
}

class PSParseNode {
public:
    virtual ~PSParseNode() {}

    virtual PSDataType GetDataType() const = 0;
    virtual void Accept(IParseTreeVisitor* in_visitor) = 0;
    virtual void AddChild(PSParseNode* in_node);
    virtual void AddChildren(PSParseNode* in_node);
    virtual simba_uint64 GetChildCount() const;
    virtual PSParseNode* GetChild(simba_uint64 in_index) const;
    virtual void SetChild(simba_uint64 in_index, PSParseNode* in_node);
    virtual PSParseNode* TakeChild(simba_uint64 in_index);
    virtual PSFlagType GetFlagValue() const;
    virtual PSIntervalType GetIntervalDataType() const;
    virtual PSLiteralType GetLiteralType() const;
    virtual simba_wstring ToString() const;
    virtual PSNonTerminalType GetNonTerminalType() const;
    virtual const simba_wstring& GetStringValue() const;
    virtual void SetStringValue(const simba_wstring& in_value);
    virtual PSNonTerminalParseNode* GetAsNonTerminalParseNode();
    virtual PSParseNode* Clone() const = 0;

    // GetDataType() == PS_DT_NONTERMINAL, without a virtual call.
    bool IsNonTerminalNode() const { return m_nonTerminal; }

protected:
    // The builder writes token texts straight into the value.
    friend class PSParseTreeBuilder;
    friend class PSNonTerminalParseNode;

    // Empty, not null (asking for the text's string marks it not null).
    PSParseNode() : m_nonTerminal(false) { m_value.GetU16String(); }
    PSParseNode(const PSParseNode& in_other);
    PSParseNode& operator=(const PSParseNode&) = delete;

    simba_wstring m_value;
    bool m_nonTerminal;
};

class PSNonTerminalParseNode : public PSParseNode {
public:
    // Takes the kind's name and SQL text from the kind tables.
    explicit PSNonTerminalParseNode(PSNonTerminalType in_kind)
        : m_children(m_inlineChildren), m_childCount(0), m_childCapacity(INLINE_CHILDREN), m_kind(in_kind), m_height(0),
          m_kindName(nullptr), m_sqlText(nullptr)
    {
        m_nonTerminal = true;
        LookupNonTerminalTexts(in_kind, m_kindName, m_sqlText);
        if (m_kindName == nullptr || m_sqlText == nullptr) { ThrowUnknownKind(m_kindName == nullptr); }
    }
    PSNonTerminalParseNode(const PSNonTerminalParseNode& in_other);
    virtual ~PSNonTerminalParseNode()
    {
        if (m_children != m_inlineChildren) { PSKeepChildArray(m_children, m_childCapacity); }
    }

    PSDataType GetDataType() const override { return PS_DT_NONTERMINAL; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    void AddChild(PSParseNode* in_node) override;
    void AddChildren(PSParseNode* in_node) override;
    simba_uint64 GetChildCount() const final { return m_childCount; }
    PSParseNode* GetChild(simba_uint64 in_index) const final
    {
        if (in_index >= m_childCount) { ThrowNoSuchChild(); }
        return m_children[in_index];
    }
    void SetChild(simba_uint64 in_index, PSParseNode* in_node) override;
    simba_wstring ToString() const override;
    PSNonTerminalType GetNonTerminalType() const final { return m_kind; }
    const simba_wstring& GetStringValue() const override { return *m_sqlText; }
    PSNonTerminalParseNode* GetAsNonTerminalParseNode() override { return this; }
    PSParseNode* Clone() const override;

    // Unchecked, for walks of the whole tree: in_index below ChildCount().
    simba_uint32 ChildCount() const { return m_childCount; }
    // The levels below this node, as the parser measures a tree's depth (a
    // left operand that continues a chain is no level), at least as many as
    // there are when no child was put below another since it was added.
    simba_uint32 Height() const { return m_height; }
    PSNonTerminalType GetKind() const { return m_kind; }
    PSParseNode* ChildAt(simba_uint32 in_index) const { return m_children[in_index]; }

    const simba_wstring& GetKindName() const { return *m_kindName; }
    const simba_wstring& GetKindSqlText() const { return *m_sqlText; }

private:
    friend class PSParseTreeBuilder;

    PSNonTerminalParseNode& operator=(const PSNonTerminalParseNode&) = delete;
    // Appends a node known not to be null; the array grows out of line.
    void PushChild(PSParseNode* in_node)
    {
        if (m_childCount == m_childCapacity) { GrowChildren(); }
        NoteChildHeight(in_node, m_childCount);
        m_children[m_childCount++] = in_node;
    }
    void NoteChildHeight(const PSParseNode* in_child, simba_uint32 in_index)
    {
        simba_uint32 height = 1;
        if (in_child->m_nonTerminal) {
            const PSNonTerminalParseNode* inner = static_cast<const PSNonTerminalParseNode*>(in_child);
            const PSChainKind chain = ChainOf(m_kind);
            const bool sameLevel = in_index == 0 && chain != PS_CHAIN_NONE && ChainOf(inner->m_kind) == chain;
            height = inner->m_height + (sameLevel ? 0 : 1);
        }
        if (height > m_height) { m_height = height; }
    }
    void GrowChildren();
    [[noreturn]] static void ThrowNoSuchChild();
    [[noreturn]] static void ThrowUnknownKind(bool in_nameMissing);

    // Most kinds have a few children: they stay inside the node.
    static const simba_uint32 INLINE_CHILDREN = 4;

    PSParseNode** m_children;
    simba_uint32 m_childCount;
    simba_uint32 m_childCapacity;
    PSParseNode* m_inlineChildren[INLINE_CHILDREN];
    PSNonTerminalType m_kind;
    simba_uint32 m_height;
    // The kind tables' own texts, which live as long as the process.
    const simba_wstring* m_kindName;
    const simba_wstring* m_sqlText;
};

class PSIdentifierParseNode : public PSParseNode {
public:
    PSIdentifierParseNode(simba_wstring in_text, bool in_quoted);
    // An empty text, for the builder to write.
    explicit PSIdentifierParseNode(bool in_quoted) : m_quoted(in_quoted) {}
    PSIdentifierParseNode(const PSIdentifierParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_IDENTIFIER; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    simba_wstring ToString() const override;
    PSParseNode* Clone() const override;

    bool IsQuoted() const { return m_quoted; }

private:
    bool m_quoted;
};

class PSNullParseNode : public PSParseNode {
public:
    PSNullParseNode() {}
    PSNullParseNode(const PSNullParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_NULL; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    simba_wstring ToString() const override;
    const simba_wstring& GetStringValue() const override;
    PSParseNode* Clone() const override;
};

class PSFlagParseNode : public PSParseNode {
public:
    PSFlagParseNode(PSNonTerminalType in_flagKind, PSFlagType in_flagValue);
    PSFlagParseNode(const PSFlagParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_FLAG; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    PSFlagType GetFlagValue() const override { return m_flagValue; }
    PSNonTerminalType GetNonTerminalType() const override { return m_flagKind; }
    simba_wstring ToString() const override;
    const simba_wstring& GetStringValue() const override;
    PSParseNode* Clone() const override;

private:
    PSFlagType m_flagValue;
    PSNonTerminalType m_flagKind;
};

class PSScalarOrAggrFnParseNode : public PSParseNode {
public:
    // in_quoted: the statement delimited the name.
    explicit PSScalarOrAggrFnParseNode(simba_wstring in_functionName, bool in_quoted = false);
    PSScalarOrAggrFnParseNode(const PSScalarOrAggrFnParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_SCALARORAGGRFN; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    simba_wstring ToString() const override;
    const simba_wstring& GetStringValue() const override { return m_functionName; }
    PSParseNode* Clone() const override;

    const simba_wstring& GetFunctionName() const { return m_functionName; }
    bool IsQuoted() const { return m_quoted; }

private:
    simba_wstring m_functionName;
    bool m_quoted;
};

class PSLiteralParseNode : public PSParseNode {
public:
    PSLiteralParseNode(simba_wstring in_text, PSLiteralType in_type);
    // An empty text, for the builder to write.
    explicit PSLiteralParseNode(PSLiteralType in_type) : m_type(in_type) {}
    PSLiteralParseNode(const PSLiteralParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_LITERAL; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    PSLiteralType GetLiteralType() const override { return m_type; }
    simba_wstring ToString() const override;
    PSParseNode* Clone() const override;

private:
    PSLiteralType m_type;
};

class PSParameterParseNode : public PSParseNode {
public:
    PSParameterParseNode(simba_uint16 in_index, bool in_named);
    PSParameterParseNode(const PSParameterParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_PARAMETER; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    simba_wstring ToString() const override;
    const simba_wstring& GetStringValue() const override;
    PSParseNode* Clone() const override;

    virtual simba_uint16 GetIndex() const { return m_index; }
    virtual bool IsNamed() const { return m_named; }

private:
    simba_uint16 m_index;
    bool m_named;
};

class PSIntervalLiteralParseNode : public PSParseNode {
public:
    PSIntervalLiteralParseNode(PSLiteralType in_type, const simba_wstring& in_text, simba_uint32 in_leadingPrecision,
                               simba_uint32 in_fractionalPrecision);
    PSIntervalLiteralParseNode(const PSIntervalLiteralParseNode& in_other) = default;

    PSDataType GetDataType() const override { return PS_DT_INTERVAL_LITERAL; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    PSLiteralType GetLiteralType() const override { return m_type; }
    simba_wstring ToString() const override;
    PSParseNode* Clone() const override;

    simba_uint32 GetLeadingPrecision() const { return m_leadingPrecision; }
    simba_uint32 GetFractionalSecondsPrecision() const { return m_fractionalPrecision; }

private:
    PSLiteralType m_type;
    simba_uint32 m_leadingPrecision;
    simba_uint32 m_fractionalPrecision;
};

class PSIntervalDataTypeParseNode : public PSParseNode {
public:
    // Builds the SQL text of the type ("INTERVAL DAY(2) TO SECOND(3)").
    PSIntervalDataTypeParseNode(PSIntervalType in_type, simba_uint32 in_leadingPrecision,
                                simba_uint32 in_fractionalPrecision);
    PSIntervalDataTypeParseNode(const PSIntervalDataTypeParseNode& in_other);

    PSDataType GetDataType() const override { return PS_DT_INTERVAL_DATATYPE; }
    void Accept(IParseTreeVisitor* in_visitor) override;
    PSIntervalType GetIntervalDataType() const override { return m_type; }
    simba_wstring ToString() const override;
    PSParseNode* Clone() const override;

    simba_uint32 GetLeadingPrecision() const { return m_leadingPrecision; }
    simba_uint32 GetFractionalSecondsPrecision() const { return m_fractionalPrecision; }

private:
    void BuildSqlText();

    PSIntervalType m_type;
    simba_uint32 m_leadingPrecision;
    simba_uint32 m_fractionalPrecision;
};

// True for a nonterminal of the binary operators that the grammar chains to
// the left (AND, OR, +, -, *, /, ||): such a chain is measured and written in
// a loop, so its length is no nesting.
inline bool IsChainOperator(const PSParseNode* in_node)
{
    return in_node != nullptr && in_node->IsNonTerminalNode() &&
           ChainOf(static_cast<const PSNonTerminalParseNode*>(in_node)->GetKind()) == PS_CHAIN_OPERATOR;
}
// True for a join (CROSS, INNER, LEFT, RIGHT, FULL) and for a set operation
// (UNION, UNION ALL, EXCEPT, EXCEPT ALL): both chain to the left the same way.
bool IsJoinOperator(const PSParseNode* in_node);
bool IsSetOperator(const PSParseNode* in_node);
// True when in_child, the left operand of in_node, continues in_node's chain.
bool ContinuesChain(const PSParseNode* in_node, const PSParseNode* in_child);

// True for a function name that the statement delimited (never a built-in).
bool IsQuotedFunctionName(const PSParseNode* in_name);

}  // namespace SQLEngine
}  // namespace Simba
