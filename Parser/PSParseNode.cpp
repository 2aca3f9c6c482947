// The parse node classes' operations: flag, interval and literal texts, child
// lists and chains, and each node's text for the tree dumps.
#include "Parser/PSParseNode.h"

#include "Parser/PSArena.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "Parser/PSNodeIterator.h"
#include "Parser/PSNonTerminalMaps.h"
#include "Parser/SEErrors.h"

namespace Simba {
namespace SQLEngine {

namespace {

const char* const BASE = "PSParseNode";
const char* const NONTERMINAL = "PSNonTerminalParseNode";

// Maps each flag value to its SQL words; values without a case return nullptr, which FlagTexts
// stores as an empty text and PSFlagParseNode::GetStringValue rejects.
const char* FlagText(PSFlagType in_value)
{
    switch (in_value) {
    case PS_FLAG_ALL: return "ALL";
    case PS_FLAG_AND: return "AND";
    case PS_FLAG_ANY: return "ANY";
    case PS_FLAG_AS: return "AS";
    case PS_FLAG_ASC: return "ASC";
    case PS_FLAG_DEFAULT: return "DEFAULT";
    case PS_FLAG_DELETE: return "DELETE";
    case PS_FLAG_DESC: return "DESC";
    case PS_FLAG_DISTINCT: return "DISTINCT";
    case PS_FLAG_IS: return "IS";
    case PS_FLAG_NOT: return "NOT";
    case PS_FLAG_NOT_NULL: return "NOT NULL";
    case PS_FLAG_NULL: return "NULL";
    case PS_FLAG_OR: return "OR";
    case PS_FLAG_PRIMARY_KEY: return "PRIMARY KEY";
    case PS_FLAG_RETURN_VALUE: return "? = ";
    case PS_FLAG_SELECT: return "SELECT";
    case PS_FLAG_STAR: return "*";
    case PS_FLAG_UNIQUE: return "UNIQUE";
    case PS_FLAG_USER: return "USER";
    default: return nullptr;
    }
}

// The flag texts as wide constants, made once.
const simba_wstring* FlagTexts()
{
    // Built on the first call only (a function-local static, so concurrent first calls wait for
    // one build); index i holds the text of flag value i, for every value from 0 through
    // PS_FLAG_USER, so GetStringValue can index it after its range check.
    static const std::vector<simba_wstring> texts = [] {
        std::vector<simba_wstring> all;
        for (int i = 0; i <= PS_FLAG_USER; ++i) {
            const char* text = FlagText(static_cast<PSFlagType>(i));
            all.push_back(text != nullptr ? simba_wstring(text) : simba_wstring());
        }
        return all;
    }();
    return texts.data();
}

// Readable names of the interval literal types for ToString; any other type gives an empty name,
// leaving "; " with nothing after it.
const char* IntervalLiteralName(PSLiteralType in_type)
{
    switch (in_type) {
    case PS_LITERAL_INTERVAL_YEAR: return "Year Interval";
    case PS_LITERAL_INTERVAL_YEAR_TO_MONTH: return "Year-Month Interval";
    case PS_LITERAL_INTERVAL_MONTH: return "Month Interval";
    case PS_LITERAL_INTERVAL_DAY: return "Day Interval";
    case PS_LITERAL_INTERVAL_DAY_TO_HOUR: return "Day-Hour Interval";
    case PS_LITERAL_INTERVAL_DAY_TO_MINUTE: return "Day-Minute Interval";
    case PS_LITERAL_INTERVAL_DAY_TO_SECOND: return "Day-Second Interval";
    case PS_LITERAL_INTERVAL_HOUR: return "Hour Interval";
    case PS_LITERAL_INTERVAL_HOUR_TO_MINUTE: return "Hour-Minute Interval";
    case PS_LITERAL_INTERVAL_HOUR_TO_SECOND: return "Hour-Second Interval";
    case PS_LITERAL_INTERVAL_MINUTE: return "Minute Interval";
    case PS_LITERAL_INTERVAL_MINUTE_TO_SECOND: return "Minute-Second Interval";
    case PS_LITERAL_INTERVAL_SECOND: return "Second Interval";
    default: return "";
    }
}

// The fields of an interval type after its leading field's precision: a
// trailing field without precision, or TO SECOND with the fractional one.
struct IntervalFields {
    // The interval type this row describes; IntervalFieldsOf matches on it.
    PSIntervalType type;
    const char* leading;
    // Written after the leading field's "(p)", e.g. " TO MINUTE"; empty when toSecond is set.
    const char* trailing;
    // When true, BuildSqlText writes " TO SECOND(f)" with the fractional precision instead of the
    // trailing text.
    bool toSecond;
};

const IntervalFields& IntervalFieldsOf(PSIntervalType in_type)
{
    // clang-format off
    static const IntervalFields FIELDS[] = {
        {PS_INTERVAL_YEAR,             "YEAR",   "",           false},
        {PS_INTERVAL_YEAR_TO_MONTH,    "YEAR",   " TO MONTH",  false},
        {PS_INTERVAL_MONTH,            "MONTH",  "",           false},
        {PS_INTERVAL_DAY,              "DAY",    "",           false},
        {PS_INTERVAL_DAY_TO_HOUR,      "DAY",    " TO HOUR",   false},
        {PS_INTERVAL_DAY_TO_MINUTE,    "DAY",    " TO MINUTE", false},
        {PS_INTERVAL_DAY_TO_SECOND,    "DAY",    "",           true},
        {PS_INTERVAL_HOUR,             "HOUR",   "",           false},
        {PS_INTERVAL_HOUR_TO_MINUTE,   "HOUR",   " TO MINUTE", false},
        {PS_INTERVAL_HOUR_TO_SECOND,   "HOUR",   "",           true},
        {PS_INTERVAL_MINUTE,           "MINUTE", "",           false},
        {PS_INTERVAL_MINUTE_TO_SECOND, "MINUTE", "",           true},
    };
    // clang-format on
    // SECOND is written apart; an unknown type has no fields.
    static const IntervalFields NONE = {PS_INTERVAL_SECOND, "", "", false};
    // Linear search over the twelve rows; PS_INTERVAL_SECOND has no row and falls through to NONE,
    // as does any unknown type.
    for (const IntervalFields& fields : FIELDS) {
        if (fields.type == in_type) { return fields; }
    }
    return NONE;
}

// Dump form "prefix: text", e.g. Prefixed("PS_DT_IDENTIFIER", "abc") gives "PS_DT_IDENTIFIER:
// abc".
simba_wstring Prefixed(const char* in_prefix, const simba_wstring& in_text)
{
    simba_wstring result(in_prefix);
    result.Append(simba_wstring(": "));
    result.Append(in_text);
    return result;
}

}  // namespace

namespace {

PSChainKind ChainOfNode(const PSParseNode* in_node)
{
    // A null node, a leaf or a nonterminal outside the chain kinds all give PS_CHAIN_NONE, so the
    // predicates below are false for them.
    if (in_node == nullptr || in_node->GetDataType() != PS_DT_NONTERMINAL) { return PS_CHAIN_NONE; }
    return ChainOf(in_node->GetNonTerminalType());
}

}  // namespace

bool IsJoinOperator(const PSParseNode* in_node) { return ChainOfNode(in_node) == PS_CHAIN_JOIN; }

bool IsSetOperator(const PSParseNode* in_node) { return ChainOfNode(in_node) == PS_CHAIN_SET; }

bool ContinuesChain(const PSParseNode* in_node, const PSParseNode* in_child)
{
    const PSChainKind chain = ChainOfNode(in_node);
    // Compares chain categories, not kinds: an OR left operand under an AND continues the chain,
    // since both are PS_CHAIN_OPERATOR; two nodes outside any chain never do.
    return chain != PS_CHAIN_NONE && chain == ChainOfNode(in_child);
}

bool IsQuotedFunctionName(const PSParseNode* in_name)
{
    // The cast relies on the data type check just before it, which only PSScalarOrAggrFnParseNode
    // answers with PS_DT_SCALARORAGGRFN.
    return in_name != nullptr && in_name->GetDataType() == PS_DT_SCALARORAGGRFN &&
           static_cast<const PSScalarOrAggrFnParseNode*>(in_name)->IsQuoted();
}

// ---- PSParseNode ----

PSParseNode::PSParseNode(const PSParseNode& in_other) : m_value(in_other.m_value), m_nonTerminal(in_other.m_nonTerminal)
{}

// Leaves have no children: the child operations throw, and GetChildCount below returns 0, so a
// walk that checks the count first never reaches GetChild on a leaf.
void PSParseNode::AddChild(PSParseNode*) { ThrowInvalidOperation("AddChild", BASE, 27); }
void PSParseNode::AddChildren(PSParseNode*) { ThrowInvalidOperation("AddChildren", BASE, 33); }
simba_uint64 PSParseNode::GetChildCount() const { return 0; }
PSParseNode* PSParseNode::GetChild(simba_uint64) const { ThrowInvalidArgument(BASE, 45); }
void PSParseNode::SetChild(simba_uint64, PSParseNode*) { ThrowInvalidOperation("SetChild", BASE, 51); }
PSParseNode* PSParseNode::TakeChild(simba_uint64) { ThrowInvalidOperation("TakeChild", BASE, 57); }
PSFlagType PSParseNode::GetFlagValue() const { ThrowInvalidOperation("GetFlagValue", BASE, 69); }
PSIntervalType PSParseNode::GetIntervalDataType() const { ThrowInvalidOperation("GetIntervalDataType", BASE, 75); }
PSLiteralType PSParseNode::GetLiteralType() const { ThrowInvalidOperation("GetLiteralType", BASE, 93); }
// Base dump text is empty; each node class overrides it with its own form.
simba_wstring PSParseNode::ToString() const { return simba_wstring(""); }
PSNonTerminalType PSParseNode::GetNonTerminalType() const { ThrowInvalidOperation("GetNonTerminalType", BASE, 87); }
const simba_wstring& PSParseNode::GetStringValue() const { return m_value; }
void PSParseNode::SetStringValue(const simba_wstring& in_value) { m_value = in_value; }
PSNonTerminalParseNode* PSParseNode::GetAsNonTerminalParseNode()
{
    ThrowInvalidOperation("GetAsNonTerminalParseNode", BASE, 111);
}

// ---- PSNonTerminalParseNode ----

// Copies the texts and kind only; Clone copies the children.
PSNonTerminalParseNode::PSNonTerminalParseNode(const PSNonTerminalParseNode& in_other)
    : PSParseNode(in_other), m_children(m_inlineChildren), m_childCount(0), m_childCapacity(INLINE_CHILDREN),
      m_kind(in_other.m_kind), m_height(0), m_kindName(in_other.m_kindName), m_sqlText(in_other.m_sqlText)
{}

void PSNonTerminalParseNode::GrowChildren()
{
    // Doubling past UINT32_MAX would wrap the capacity, so growth stops there with bad_alloc.
    // Otherwise the capacity runs 4, 8, 16 and so on.
    if (m_childCapacity > UINT32_MAX / 2) { throw std::bad_alloc(); }
    const simba_uint32 capacity = m_childCapacity * 2;
    PSParseNode** grown = PSTakeChildArray(capacity);
    std::copy(m_children, m_children + m_childCount, grown);
    // The inline array is part of the node and is never given back; only an earlier grown array is
    // returned to PSKeepChildArray, with the capacity it was taken with.
    if (m_children != m_inlineChildren) { PSKeepChildArray(m_children, m_childCapacity); }
    m_children = grown;
    m_childCapacity = capacity;
}

// Double dispatch: each node class calls the visitor method for its own type.
void PSNonTerminalParseNode::Accept(IParseTreeVisitor* in_visitor) { in_visitor->VisitNonTerminalParseNode(this); }

void PSNonTerminalParseNode::AddChild(PSParseNode* in_node)
{
    // Rejects null before PushChild, which assumes a real node when it reads the child's height.
    if (in_node == nullptr) { ThrowInvalidArgument(NONTERMINAL, 441); }
    PushChild(in_node);
}

void PSNonTerminalParseNode::AddChildren(PSParseNode* in_node)
{
    if (in_node == nullptr) { ThrowInvalidArgument(NONTERMINAL, 449); }
    // Appends each node the iterator yields from in_node, in order, dropping the PS_DT_NULL nodes;
    // each kept node goes through PushChild and counts toward the height.
    PSNodeIterator it(in_node);
    while (it.HasMore()) {
        PSParseNode* child = it.GetNext();
        if (child->GetDataType() != PS_DT_NULL) { PushChild(child); }
    }
}

void PSNonTerminalParseNode::ThrowNoSuchChild() { ThrowInvalidArgument(NONTERMINAL, 472); }
void PSNonTerminalParseNode::ThrowUnknownKind(bool in_nameMissing)
{
    ThrowInvalidArgument(NONTERMINAL, in_nameMissing ? 371 : 379);
}

void PSNonTerminalParseNode::SetChild(simba_uint64 in_index, PSParseNode* in_node)
{
    // Only replaces an existing slot; appending needs AddChild.
    if (in_index >= m_childCount) { ThrowInvalidArgument(NONTERMINAL, 480); }
    // The height may only grow: a lower child leaves it as it was.
    if (in_node != nullptr) { NoteChildHeight(in_node, static_cast<simba_uint32>(in_index)); }
    // A null stays in the slot and leaves the height as it was. Because the height only grows,
    // replacing the tallest child with a shorter one keeps the old height.
    m_children[in_index] = in_node;
}

// The constructor throws when a kind has no name, so m_kindName is never null here.
simba_wstring PSNonTerminalParseNode::ToString() const { return *m_kindName; }

PSParseNode* PSNonTerminalParseNode::Clone() const
{
    // The copy starts with no children and height 0 but shares the original's kind-table texts.
    std::unique_ptr<PSNonTerminalParseNode> copy(new PSNonTerminalParseNode(*this));
    // Clones of the children are owned by the copy's caller too; free them
    // if a later child cannot be cloned.
    std::vector<std::unique_ptr<PSParseNode>> made;
    made.reserve(m_childCount);
    // Every child is cloned before any is added; if one clone throws, the unique_ptrs free the
    // clones made so far and the copy itself.
    for (simba_uint32 i = 0; i < m_childCount; ++i) { made.emplace_back(m_children[i]->Clone()); }
    // Adding the clones again measures the copy's height from scratch, so after SetChild replaced
    // a taller child, the clone's height can be lower than the original's.
    for (auto& child : made) { copy->AddChild(child.release()); }
    return copy.release();
}

// ---- Leaves ----

PSIdentifierParseNode::PSIdentifierParseNode(simba_wstring in_text, bool in_quoted) : m_quoted(in_quoted)
{
    // The base constructor already made m_value empty rather than null; the text is moved in after
    // it.
    m_value = std::move(in_text);
}
void PSIdentifierParseNode::Accept(IParseTreeVisitor* in_visitor) { in_visitor->VisitIdentifierParseNode(this); }
simba_wstring PSIdentifierParseNode::ToString() const { return Prefixed("PS_DT_IDENTIFIER", m_value); }
PSParseNode* PSIdentifierParseNode::Clone() const { return new PSIdentifierParseNode(*this); }

void PSNullParseNode::Accept(IParseTreeVisitor* in_visitor) { in_visitor->VisitNullParseNode(this); }
simba_wstring PSNullParseNode::ToString() const { return simba_wstring("PS_DT_NULL"); }
const simba_wstring& PSNullParseNode::GetStringValue() const
{
    // One shared "NULL" text answers for every null node; m_value is not used.
    static const simba_wstring text("NULL");
    return text;
}
PSParseNode* PSNullParseNode::Clone() const { return new PSNullParseNode(*this); }

PSFlagParseNode::PSFlagParseNode(PSNonTerminalType in_flagKind, PSFlagType in_flagValue)
    : m_flagValue(in_flagValue), m_flagKind(in_flagKind)
{}
void PSFlagParseNode::Accept(IParseTreeVisitor* in_visitor) { in_visitor->VisitFlagParseNode(this); }
const simba_wstring& PSFlagParseNode::GetStringValue() const
{
    // Rejects a value below 0, above PS_FLAG_USER or without a text before indexing FlagTexts,
    // whose slots run from 0 through PS_FLAG_USER.
    if (m_flagValue < 0 || m_flagValue > PS_FLAG_USER || FlagText(m_flagValue) == nullptr) {
        ThrowInvalidArgument("PSFlagParseNode", 108);
    }
    return FlagTexts()[m_flagValue];
}
simba_wstring PSFlagParseNode::ToString() const { return Prefixed("PS_DT_FLAG", GetStringValue()); }
PSParseNode* PSFlagParseNode::Clone() const { return new PSFlagParseNode(*this); }

PSScalarOrAggrFnParseNode::PSScalarOrAggrFnParseNode(simba_wstring in_functionName, bool in_quoted)
    : m_functionName(std::move(in_functionName)), m_quoted(in_quoted)
{}
void PSScalarOrAggrFnParseNode::Accept(IParseTreeVisitor* in_visitor)
{
    in_visitor->VisitScalarOrAggrFnParseNode(this);
}
simba_wstring PSScalarOrAggrFnParseNode::ToString() const { return Prefixed("PS_DT_SCALARORAGGRFN", m_functionName); }
PSParseNode* PSScalarOrAggrFnParseNode::Clone() const { return new PSScalarOrAggrFnParseNode(*this); }

PSLiteralParseNode::PSLiteralParseNode(simba_wstring in_text, PSLiteralType in_type) : m_type(in_type)
{
    m_value = std::move(in_text);
}
void PSLiteralParseNode::Accept(IParseTreeVisitor* in_visitor) { in_visitor->VisitLiteralParseNode(this); }
simba_wstring PSLiteralParseNode::ToString() const { return Prefixed("PS_DT_LITERAL", m_value); }
PSParseNode* PSLiteralParseNode::Clone() const { return new PSLiteralParseNode(*this); }

PSParameterParseNode::PSParameterParseNode(simba_uint16 in_index, bool in_named) : m_index(in_index), m_named(in_named)
{}
void PSParameterParseNode::Accept(IParseTreeVisitor* in_visitor) { in_visitor->VisitParameterParseNode(this); }
simba_wstring PSParameterParseNode::ToString() const
{
    // The dump shows the parameter's index, e.g. "PS_DT_PARAMETER: 3", while GetStringValue gives
    // "?" for every parameter.
    return Prefixed("PS_DT_PARAMETER", simba_wstring::UIntToString(m_index));
}
const simba_wstring& PSParameterParseNode::GetStringValue() const
{
    // Every parameter, named or not, reads as "?" in SQL text.
    static const simba_wstring text("?");
    return text;
}
PSParseNode* PSParameterParseNode::Clone() const { return new PSParameterParseNode(*this); }

PSIntervalLiteralParseNode::PSIntervalLiteralParseNode(PSLiteralType in_type, const simba_wstring& in_text,
                                                       simba_uint32 in_leadingPrecision,
                                                       simba_uint32 in_fractionalPrecision)
    : m_type(in_type), m_leadingPrecision(in_leadingPrecision), m_fractionalPrecision(in_fractionalPrecision)
{
    m_value = in_text;
}
void PSIntervalLiteralParseNode::Accept(IParseTreeVisitor* in_visitor)
{
    in_visitor->VisitIntervalLiteralParseNode(this);
}
simba_wstring PSIntervalLiteralParseNode::ToString() const
{
    // E.g. text "1-2" of a year-to-month literal dumps as "PS_DT_INTERVAL_LITERAL: 1-2; Year-Month
    // Interval".
    simba_wstring text = Prefixed("PS_DT_INTERVAL_LITERAL", m_value);
    text.Append(simba_wstring("; "));
    text.Append(simba_wstring(IntervalLiteralName(m_type)));
    return text;
}
PSParseNode* PSIntervalLiteralParseNode::Clone() const { return new PSIntervalLiteralParseNode(*this); }

PSIntervalDataTypeParseNode::PSIntervalDataTypeParseNode(PSIntervalType in_type, simba_uint32 in_leadingPrecision,
                                                         simba_uint32 in_fractionalPrecision)
    : m_type(in_type), m_leadingPrecision(in_leadingPrecision), m_fractionalPrecision(in_fractionalPrecision)
{
    // The SQL text is fixed at construction from the type and the two precisions.
    BuildSqlText();
}

PSIntervalDataTypeParseNode::PSIntervalDataTypeParseNode(const PSIntervalDataTypeParseNode& in_other)
    : PSParseNode(in_other), m_type(in_other.m_type), m_leadingPrecision(in_other.m_leadingPrecision),
      m_fractionalPrecision(in_other.m_fractionalPrecision)
{
    // Rebuilds the text from the copied type and precisions, replacing the value the base copy
    // constructor took over.
    BuildSqlText();
}

void PSIntervalDataTypeParseNode::BuildSqlText()
{
    const simba_wstring p = simba_wstring::UIntToString(m_leadingPrecision);
    const simba_wstring f = simba_wstring::UIntToString(m_fractionalPrecision);
    const IntervalFields& fields = IntervalFieldsOf(m_type);
    simba_wstring text("INTERVAL ");
    // SECOND alone writes only the fractional precision: precision 6 gives "INTERVAL SECOND(6)",
    // and the leading precision is not written.
    if (m_type == PS_INTERVAL_SECOND) {
        text.Append(simba_wstring("SECOND("));
        text.Append(f);
        text.Append(u')');
    } else {
        // E.g. HOUR_TO_MINUTE with leading precision 5 gives "INTERVAL HOUR(5) TO MINUTE";
        // DAY_TO_SECOND with 2 and 3 gives "INTERVAL DAY(2) TO SECOND(3)".
        text.Append(simba_wstring(fields.leading));
        text.Append(u'(');
        text.Append(p);
        text.Append(u')');
        if (fields.toSecond) {
            text.Append(simba_wstring(" TO SECOND("));
            text.Append(f);
            text.Append(u')');
        } else {
            text.Append(simba_wstring(fields.trailing));
        }
    }
    // Stored in m_value, which GetStringValue returns and ToString dumps.
    SetStringValue(text);
}

void PSIntervalDataTypeParseNode::Accept(IParseTreeVisitor* in_visitor)
{
    in_visitor->VisitIntervalDataTypeParseNode(this);
}
simba_wstring PSIntervalDataTypeParseNode::ToString() const
{
    simba_wstring text = Prefixed("PS_DT_INTERVAL_DATATYPE", m_value);
    text.Append(simba_wstring("; "));
    return text;
}
PSParseNode* PSIntervalDataTypeParseNode::Clone() const { return new PSIntervalDataTypeParseNode(*this); }

}  // namespace SQLEngine
}  // namespace Simba
