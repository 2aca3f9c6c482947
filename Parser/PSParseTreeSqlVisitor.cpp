// Visitor that writes a node through the SQL-92 generator.
#include "Parser/PSParseTreeSqlVisitor.h"

#include "Parser/PSSql92Generator.h"
#include "Parser/SEErrors.h"

#include <pthread.h>

namespace Simba {
namespace SQLEngine {

namespace {

// The source name carried by every exception this visitor throws.
const char* const SOURCE = "PSParseTreeSqlVisitor";

// Stack kept free below the deepest visit (at most a quarter of the thread's
// stack): generation stops with a failure, and the statement is sent as
// written, before the thread's stack runs out.
const std::size_t STACK_RESERVE = 256 * 1024;

const char* ComputeStackLimit()
{
    pthread_attr_t attributes;
    if (0 != pthread_getattr_np(pthread_self(), &attributes)) { return nullptr; }
    void* low = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    // The attributes are destroyed before rc is tested, so they are released on every path. Any
    // failure yields null, and then only the nesting count applies.
    if ((0 != rc) || (nullptr == low) || (0 == size)) { return nullptr; }
    // For example, an 8 MiB stack keeps 256 KiB free, while a 512 KiB stack keeps only a quarter,
    // 128 KiB. The limit is that reserve above the stack's lowest address, because deeper frames
    // sit at lower addresses.
    const std::size_t reserve = (size / 4 < STACK_RESERVE) ? size / 4 : STACK_RESERVE;
    return static_cast<const char*>(low) + reserve;
}

// The lowest stack address that a visit may reach on this thread, or null
// when the thread's stack is unknown. Found once per thread.
const char* StackLimitOfThisThread()
{
    // The thread_local is initialised on the thread's first call only; later calls return the
    // stored value.
    thread_local const char* const limit = ComputeStackLimit();
    return limit;
}

inline void CheckNode(const void* in_node, int in_line)
{
    // A null node throws, and in_line is passed along to identify the call site.
    if (nullptr == in_node) { ThrowInvalidArgument(SOURCE, in_line); }
}

[[noreturn]] void ThrowInvalidParseTree(const char* in_line)
{
    std::vector<simba_wstring> params;
    params.push_back(simba_wstring(SOURCE));
    params.push_back(simba_wstring(in_line));
    throw SEInvalidParseTreeException(params);
}

inline bool IsOfKind(PSParseNode* in_node, PSNonTerminalType in_kind)
{
    // Null-safe, so a missing child fails the kind test instead of being dereferenced.
    return (nullptr != in_node) && (PS_DT_NONTERMINAL == in_node->GetDataType()) &&
           (in_kind == in_node->GetNonTerminalType());
}

// The select's row limit after its text, where limits are written as LIMIT.
void AppendLimit(PSSql92Generator* in_generator, simba_wstring& io_text, PSNonTerminalParseNode* in_select)
{
    PSParseNode* limit = in_select->GetChild(PS_SELECT_STATEMENT_LIMIT);
    // A limit is written only when the generator writes LIMIT and the select has a non-null limit
    // child. The child is then assumed to be a nonterminal.
    if (in_generator->IsUseLimit() && (PS_DT_NULL != limit->GetDataType())) {
        io_text += simba_wstring(u" ");
        io_text += in_generator->GenerateSelectLimit(limit->GetAsNonTerminalParseNode());
    }
}

// Counts the nesting of nonterminal visits for the life of one visit.
class DepthGuard {
public:
    DepthGuard(std::size_t& io_depth, const char* in_stackLimit) : m_depth(io_depth)
    {
        // The frame address is on the thread's own stack also where the
        // sanitizer keeps locals on a stack of its own.
        const char* position = static_cast<const char*>(__builtin_frame_address(0));
        // The check comes before the increment. If it throws, the destructor never runs, and
        // m_depth is still correct because it was never raised.
        if ((m_depth >= PSParseTreeSqlVisitor::MAX_NESTING) ||
            ((nullptr != in_stackLimit) && (position < in_stackLimit))) {
            ThrowInvalidOperation("VisitNonTerminalParseNode", SOURCE, __LINE__);
        }
        ++m_depth;
    }
    // Runs on normal return and on unwinding alike, so an exception during generation does not
    // leave m_depth raised.
    ~DepthGuard() { --m_depth; }

private:
    // Declared but not defined, which makes the guard non-copyable.
    DepthGuard(const DepthGuard&);
    DepthGuard& operator=(const DepthGuard&);

    std::size_t& m_depth;
};

}  // namespace

PSParseTreeSqlVisitor::PSParseTreeSqlVisitor(PSSql92Generator* in_generator)
    : m_generator(in_generator), m_result(u""), m_depth(0), m_stackLimit(nullptr)
{
    if (nullptr == in_generator) { ThrowInvalidArgument(SOURCE, 34); }
}

PSParseTreeSqlVisitor::~PSParseTreeSqlVisitor() {}

void PSParseTreeSqlVisitor::CheckNesting(const char* in_position)
{
    // Performs the same test as DepthGuard, for a position given by the caller, but does not count
    // a level.
    if (0 == m_depth) { m_stackLimit = StackLimitOfThisThread(); }
    if ((m_depth >= MAX_NESTING) || ((nullptr != m_stackLimit) && (in_position < m_stackLimit))) {
        ThrowInvalidOperation("VisitNonTerminalParseNode", SOURCE, __LINE__);
    }
}

simba_wstring PSParseTreeSqlVisitor::GetSqlString() const { return m_result; }

void PSParseTreeSqlVisitor::VisitNonTerminalParseNode(PSNonTerminalParseNode* in_node)
{
    CheckNode(in_node, 46);
    // Only the outermost visit, at depth 0, looks up this thread's limit. Visits made while this
    // one is still running reuse it.
    if (0 == m_depth) { m_stackLimit = StackLimitOfThisThread(); }
    DepthGuard guard(m_depth, m_stackLimit);
    // The result is assigned only after the whole text is built, so a throw leaves the previous
    // m_result in place.
    m_result = VisitNonTerminal(in_node);
}

simba_wstring PSParseTreeSqlVisitor::VisitNonTerminal(PSNonTerminalParseNode* in_node)
{
    PSSql92Generator* g = m_generator;
    // Each kind is handed to its generator method. CONVERT, CAST, EXTRACT, selects and EXCEPT need
    // extra handling in the Visit helpers below.
    switch (in_node->GetNonTerminalType()) {
    case PS_NT_AND: return g->GenerateAnd(in_node);
    case PS_NT_AVG: return g->GenerateAvg(in_node);
    case PS_NT_BETWEEN: return g->GenerateBetween(in_node);
    case PS_NT_BINARY_MINUS_SIGN: return g->GenerateBinaryMinus(in_node);
    case PS_NT_BINARY_PLUS_SIGN: return g->GenerateBinaryPlus(in_node);
    case PS_NT_COALESCE: return g->GenerateCoalesce(in_node);
    case PS_NT_COLUMN_REFERENCE: return g->GenerateColumnReference(in_node);
    case PS_NT_CONCAT_SIGN: return g->GenerateConcat(in_node);
    case PS_NT_COUNT: return g->GenerateCount(in_node);
    case PS_NT_CROSS_JOIN: return g->GenerateCrossJoin(in_node);
    case PS_NT_DATE_LITERAL_STR: return g->GenerateDateLiteral(in_node);
    case PS_NT_DERIVED_COLUMN: return g->GenerateDerivedColumn(in_node);
    case PS_NT_DIVISION_SIGN: return g->GenerateDivision(in_node);
    case PS_NT_EQUALS_OP: return g->GenerateEqualsOp(in_node);
    // EXCEPT writes no parentheses of its own; nested in another
    // construct it needs them to stay one operand.
    case PS_NT_EXCEPT:
    case PS_NT_EXCEPT_ALL: return VisitExcept(in_node);
    case PS_NT_EXISTS: return g->GenerateExists(in_node);
    case PS_NT_FULL_OUTER_JOIN: return g->GenerateFullOuterJoin(in_node);
    case PS_NT_GREATER_THAN_OP: return g->GenerateGreaterThanOp(in_node);
    case PS_NT_GREATER_THAN_OR_EQUALS_OP: return g->GenerateGreaterThanOrEqualsOp(in_node);
    case PS_NT_GROUPBY_EXPRESSION_LIST: return g->GenerateGroupByExpressionList(in_node);
    case PS_NT_IF: return g->GenerateIf(in_node);
    case PS_NT_IN: return g->GenerateIn(in_node);
    case PS_NT_INNER_JOIN: return g->GenerateInnerJoin(in_node);
    case PS_NT_LEFT_OUTER_JOIN: return g->GenerateLeftOuterJoin(in_node);
    case PS_NT_LESS_THAN_OP: return g->GenerateLessThanOp(in_node);
    case PS_NT_LESS_THAN_OR_EQUALS_OP: return g->GenerateLessThanOrEqualsOp(in_node);
    case PS_NT_LIKE: return g->GenerateLike(in_node);
    case PS_NT_MAX: return g->GenerateMax(in_node);
    case PS_NT_MIN: return g->GenerateMin(in_node);
    case PS_NT_MULTIPLICATION_SIGN: return g->GenerateMultiplication(in_node);
    case PS_NT_NOT: return g->GenerateNot(in_node);
    case PS_NT_NOT_EQUALS_OP: return g->GenerateNotEqualsOp(in_node);
    case PS_NT_NULL: return g->GenerateNullPredicate(in_node);
    case PS_NT_NULLIF: return g->GenerateNullIf(in_node);
    case PS_NT_OR: return g->GenerateOr(in_node);
    case PS_NT_OUTER_JOIN_VT: return g->GenerateOuterJoinEscape(in_node);
    case PS_NT_PROCEDURE_CALL: return g->GenerateProcedureCall(in_node);
    case PS_NT_QUANTIFIED_COMPARISON_PREDICATE: return g->GenerateQuantifiedComparison(in_node);
    case PS_NT_OUTER_JOIN: return g->GenerateRightOuterJoin(in_node);
    case PS_NT_ROW_VALUE_LIST: return g->GenerateRowValueList(in_node);
    case PS_NT_SEARCHED_CASE: return g->GenerateSearchedCase(in_node);
    case PS_NT_SET_QUANTIFIER: return g->GenerateSetQuantifier(in_node);
    case PS_NT_SIMPLE_CASE: return g->GenerateSimpleCase(in_node);
    case PS_NT_SORT_SPECIFICATION: return g->GenerateSortSpecification(in_node);
    case PS_NT_SORT_SPECIFICATION_LIST: return g->GenerateSortSpecificationList(in_node);
    case PS_NT_STDDEV: return g->GenerateStddev(in_node);
    case PS_NT_STDDEV_POP: return g->GenerateStddevPop(in_node);
    case PS_NT_SUM: return g->GenerateSum(in_node);
    case PS_NT_TABLE_NAME: return g->GenerateTableName(in_node);
    case PS_NT_TABLE_REFERENCE: return g->GenerateTableReference(in_node);
    case PS_NT_TIME_LITERAL: return g->GenerateTimeLiteral(in_node);
    case PS_NT_TIMESTAMP_LITERAL: return g->GenerateTimestampLiteral(in_node);
    case PS_NT_UNARY_MINUS_SIGN: return g->GenerateUnaryMinus(in_node);
    case PS_NT_UNARY_PLUS_SIGN: return g->GenerateUnaryPlus(in_node);
    case PS_NT_UNION: return g->GenerateUnion(in_node);
    case PS_NT_UNION_ALL: return g->GenerateUnionAll(in_node);
    case PS_NT_VALUE_LIST: return g->GenerateValueList(in_node);
    case PS_NT_VAR: return g->GenerateVar(in_node);
    case PS_NT_VAR_POP: return g->GenerateVarPop(in_node);

    case PS_NT_SCALAR_OR_AGGR_FN: return VisitFunction(in_node);
    case PS_NT_SELECT_STATEMENT: return VisitSelect(in_node);
    case PS_NT_SORTED_SELECT_STATEMENT: return VisitSortedSelect(in_node);

    // Any kind not listed, such as ORDER_BY or DATA_TYPE on its own, is rejected.
    default: ThrowInvalidArgument(SOURCE, 489);
    }
}

// EXCEPT and EXCEPT ALL, in parentheses: they write none of their own.
simba_wstring PSParseTreeSqlVisitor::VisitExcept(PSNonTerminalParseNode* in_node)
{
    simba_wstring text(u"(");
    if (PS_NT_EXCEPT == in_node->GetNonTerminalType()) {
        // The chosen generator writes the set operation, and this function supplies the
        // surrounding parentheses.
        text += m_generator->GenerateExcept(in_node);
    } else {
        text += m_generator->GenerateExceptAll(in_node);
    }
    text += simba_wstring(u")");
    return text;
}

// A function call, by its name.
simba_wstring PSParseTreeSqlVisitor::VisitFunction(PSNonTerminalParseNode* in_node)
{
    PSSql92Generator* g = m_generator;
    PSParseNode* nameNode = in_node->GetChild(PS_SCALAR_OR_AGGR_FN_FUNCTION)->GetChild(PS_FUNC_NAME);
    // A quoted name always goes to the generic function writer, even if its text is CONVERT, CAST
    // or EXTRACT.
    if (IsQuotedFunctionName(nameNode)) { return g->GenerateScalarOrAggrFn(in_node); }
    const simba_wstring& name = nameNode->GetStringValue();
    // Only these three unquoted names get their special syntax; every other name is written as an
    // ordinary call.
    if (name == simba_wstring(u"CONVERT")) { return g->GenerateConvert(in_node); }
    if (name == simba_wstring(u"CAST")) { return g->GenerateCast(in_node); }
    if (name == simba_wstring(u"EXTRACT")) { return g->GenerateExtract(in_node); }
    return g->GenerateScalarOrAggrFn(in_node);
}

// A select nested in another construct.
simba_wstring PSParseTreeSqlVisitor::VisitSelect(PSNonTerminalParseNode* in_node)
{
    PSSql92Generator* g = m_generator;
    simba_wstring text(u"(");
    // A nested select is always written in parentheses, with its row limit after the select text.
    text += g->GenerateSelectStatement(in_node);
    AppendLimit(g, text, in_node);
    text += simba_wstring(u")");
    return text;
}

// A nested select with ORDER BY.
simba_wstring PSParseTreeSqlVisitor::VisitSortedSelect(PSNonTerminalParseNode* in_node)
{
    PSSql92Generator* g = m_generator;
    PSParseNode* select = in_node->GetChild(PS_SORTED_SELECT_SELECT);
    // The select child and the ORDER BY child are checked for kind before use, and each failure
    // throws with its own code.
    if (!IsOfKind(select, PS_NT_SELECT_STATEMENT)) { ThrowInvalidParseTree("72"); }
    PSParseNode* orderBy = in_node->GetChild(PS_SORTED_SELECT_ORDER_BY);
    if (!IsOfKind(orderBy, PS_NT_ORDER_BY)) { ThrowInvalidParseTree("73"); }
    PSNonTerminalParseNode* selectNode = select->GetAsNonTerminalParseNode();
    simba_wstring text(u"(");
    text += g->GenerateSelectStatement(selectNode);
    text += simba_wstring(u" ");
    text += g->GenerateOrderBy(orderBy->GetAsNonTerminalParseNode());
    // The output order is select text, then ORDER BY, then LIMIT, all inside one pair of
    // parentheses.
    AppendLimit(g, text, selectNode);
    text += simba_wstring(u")");
    return text;
}

void PSParseTreeSqlVisitor::VisitNullParseNode(PSNullParseNode* /*in_node*/)
{
    // Visiting a null node always fails; null nodes are not written through this visitor.
    ThrowInvalidOperation("VisitNullParseNode", SOURCE, 500);
}

void PSParseTreeSqlVisitor::VisitFlagParseNode(PSFlagParseNode* in_node)
{
    CheckNode(in_node, 506);
    m_result = in_node->GetStringValue();
}

void PSParseTreeSqlVisitor::VisitIdentifierParseNode(PSIdentifierParseNode* in_node)
{
    CheckNode(in_node, 513);
    m_result = m_generator->GenerateIdentifier(in_node);
}

void PSParseTreeSqlVisitor::VisitParameterParseNode(PSParameterParseNode* in_node)
{
    CheckNode(in_node, 520);
    // The index is ignored, so every parameter, including an omitted procedure argument, is
    // written as "?".
    m_result = simba_wstring(u"?");
}

void PSParseTreeSqlVisitor::VisitLiteralParseNode(PSLiteralParseNode* in_node)
{
    CheckNode(in_node, 527);
    // Each text is made whole before it replaces the result.
    switch (in_node->GetLiteralType()) {
    case PS_LITERAL_APPROX_NUM:
    case PS_LITERAL_DECIMAL:
    // All three numeric literal types share one writer.
    case PS_LITERAL_USINT: m_result = m_generator->GenerateNumericLiteral(in_node); break;
    case PS_LITERAL_CHAR_STR: m_result = m_generator->GenerateCharacterLiteral(in_node); break;
    case PS_LITERAL_TYPE_NAME: m_result = m_generator->GenerateTsiTypeLiteral(in_node); break;
    case PS_LITERAL_NULL: m_result = m_generator->GenerateNullLiteral(in_node); break;
    // An unlisted literal type throws before anything is assigned, so m_result keeps its previous
    // text.
    default: ThrowInvalidArgument(SOURCE, 563);
    }
}

void PSParseTreeSqlVisitor::VisitIntervalLiteralParseNode(PSIntervalLiteralParseNode* in_node)
{
    CheckNode(in_node, 578);
    m_result = m_generator->GenerateIntervalLiteral(in_node);
}

void PSParseTreeSqlVisitor::VisitIntervalDataTypeParseNode(PSIntervalDataTypeParseNode* in_node)
{
    CheckNode(in_node, 571);
    // The node's own text is used as written, without passing through the generator.
    m_result = in_node->GetStringValue();
}

void PSParseTreeSqlVisitor::VisitScalarOrAggrFnParseNode(PSScalarOrAggrFnParseNode* in_node)
{
    CheckNode(in_node, 586);
    // The node's name is used as written, without passing through the generator.
    m_result = in_node->GetStringValue();
}

}  // namespace SQLEngine
}  // namespace Simba
