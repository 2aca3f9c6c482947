#pragma once
// SQL-92 text generator: writes a parse tree back as one SQL statement.
//
// Every generating operation takes the node of its construct and returns the
// text of that node's sub-tree; children are written through the owned
// visitor, which calls back the virtual operation for each node, so a
// subclass that replaces an operation changes it wherever the construct
// occurs. Any failure abandons the whole statement (no partial text).
#include <string>
#include <vector>

#include "Parser/ISqlGenerator.h"
#include "Parser/PSParseNodes.h"
#include "Parser/PSParseTreeSqlVisitor.h"

namespace Simba {
namespace SQLEngine {

// A text that nests parentheses deeper than this is not sent: a parser (this
// one's stack holds 10,000 entries, PostgreSQL's about as many) could not
// read it again. Left-deep chains are written with a parenthesis per term,
// or flat (SetFlatChains).
const std::size_t PS_MAX_TEXT_NESTING = 4000;

// The deepest nesting of parentheses in a text the generator wrote, those
// in its quoted names and literals not counted.
std::size_t PSTextNesting(const std::u16string& in_text);

class PSSql92Generator : public ISqlGenerator {
public:
    // in_flag has no effect on the output; in_useLimit writes a row limit
    // as a trailing "LIMIT n" (true) or as "TOP n" inside the select (false).
    PSSql92Generator(bool in_flag, bool in_useLimit);
    virtual ~PSSql92Generator();

    virtual simba_wstring GenerateSql();
    virtual void SetParseTree(PSRootParseNode* in_tree);
    virtual simba_wstring GenerateSubTree(PSParseNode* in_node);
    virtual simba_wstring GenerateSqlStatement(PSParseNode* in_node);

    // Query specification and its clauses.
    virtual simba_wstring GenerateSelectStatement(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSelectLimit(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSelectList(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateTableReferenceList(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateWhereClause(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateGroupBy(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateHaving(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateOrderBy(PSNonTerminalParseNode* in_node);

    // Predicates and boolean operators.
    virtual simba_wstring GenerateEqualsOp(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateNotEqualsOp(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateGreaterThanOp(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateGreaterThanOrEqualsOp(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateLessThanOp(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateLessThanOrEqualsOp(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateNot(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateBetween(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateExists(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateIn(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateLike(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateNullPredicate(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateQuantifiedComparison(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateValueList(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateAnd(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateOr(PSNonTerminalParseNode* in_node);

    // Joins and set operations.
    virtual simba_wstring GenerateCrossJoin(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateFullOuterJoin(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateInnerJoin(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateLeftOuterJoin(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateRightOuterJoin(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateOuterJoinEscape(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateExcept(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateExceptAll(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateUnion(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateUnionAll(PSNonTerminalParseNode* in_node);

    // Aggregates.
    virtual simba_wstring GenerateAvg(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateCount(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateMax(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateMin(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateStddev(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateStddevPop(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSum(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateVar(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateVarPop(PSNonTerminalParseNode* in_node);

    // Select items, table references, sort keys.
    virtual simba_wstring GenerateColumnReference(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateDerivedColumn(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateTableReference(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateTableName(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSortSpecificationList(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSortSpecification(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateGroupByExpressionList(PSNonTerminalParseNode* in_node);

    // Functions and lists.
    virtual simba_wstring GenerateScalarOrAggrFn(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateCast(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateConvert(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateExtract(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateParameterList(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateRowValueList(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSetQuantifier(PSParseNode* in_node);

    // Procedure calls.
    virtual simba_wstring GenerateProcedureCall(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateProcedureName(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateProcedureParameters(PSNonTerminalParseNode* in_node);

    // Arithmetic, concatenation and signs.
    virtual simba_wstring GenerateBinaryMinus(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateBinaryPlus(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateConcat(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateDivision(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateMultiplication(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateUnaryMinus(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateUnaryPlus(PSNonTerminalParseNode* in_node);

    // Names, literals and value expressions.
    virtual simba_wstring GenerateIdentifier(PSParseNode* in_node);
    virtual simba_wstring GenerateNumericLiteral(PSParseNode* in_node);
    virtual simba_wstring GenerateCharacterLiteral(PSParseNode* in_node);
    virtual simba_wstring GenerateCoalesce(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateTsiTypeLiteral(PSParseNode* in_node);
    virtual simba_wstring GenerateDateLiteral(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateIf(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateIntervalLiteral(PSParseNode* in_node);
    virtual simba_wstring GenerateNullIf(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateNullLiteral(PSParseNode* in_node);
    virtual simba_wstring GenerateTimeLiteral(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateTimestampLiteral(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSearchedCase(PSNonTerminalParseNode* in_node);
    virtual simba_wstring GenerateSimpleCase(PSNonTerminalParseNode* in_node);

    // True when row limits are written as a trailing LIMIT clause.
    bool IsUseLimit() const { return m_useLimit; }

    // With in_flat set, a left-deep chain of one operator is written without
    // the parentheses inside it, as it reads again to the same tree:
    // "(a OR b OR c)" for "((a OR b) OR c)". The links of one chain are AND,
    // OR, + and -, * and /, any joins, any set operations; a link of another
    // operator keeps its parentheses.
    void SetFlatChains(bool in_flat) { m_flatChains = in_flat; }

protected:
    // True when this generator's class writes each construct below as this
    // class does: their texts are then written straight into the text around
    // them, with no visit and no call of the construct's operation. The
    // constructs: names, numeric and string literals, column references,
    // comparisons, AND/OR and arithmetic chains, row value and value lists,
    // IN predicates. A class that replaces one of their operations answers
    // false; each class answers for itself alone (a class below it, false).
    // Both ways run the construct's one writer (its operation calls it too),
    // so they write the same text.
    virtual bool WritesInPlace() const;

    // The text of a child at the end of io_text, the text Visit returns.
    void Write(PSParseNode* in_node, simba_wstring& io_text);
    void WriteWithSpace(PSParseNode* in_node, simba_wstring& io_text)
    {
        Write(in_node, io_text);
        Put(io_text, u' ');
    }
    // Characters at the end of io_text.
    void Put(simba_wstring& io_text, char16_t in_char)
    {
        std::u16string& out = io_text.GetU16String();
        MakeRoom(out, out.size() + 1);
        out += in_char;
    }
    void Put(simba_wstring& io_text, const char16_t* in_text, std::size_t in_length)
    {
        std::u16string& out = io_text.GetU16String();
        MakeRoom(out, out.size() + in_length);
        out.append(in_text, in_length);
    }

    // Shared emitters.
    simba_wstring GenerateBinaryOperation(PSNonTerminalParseNode* in_node, const simba_wstring& in_operator);
    simba_wstring GenerateNotOperation(PSNonTerminalParseNode* in_node);
    // The keyword, a blank and the text of the node's child at in_child.
    simba_wstring GenerateKeywordClause(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword,
                                        std::size_t in_child);
    // " keyword text": an optional clause after what is written.
    void AppendKeywordClause(simba_wstring& io_text, const simba_wstring& in_keyword, simba_wstring&& in_text);
    // A BETWEEN, IN or LIKE predicate up to its keyword: "operand [NOT] keyword ".
    simba_wstring GeneratePredicateStart(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword);
    simba_wstring GenerateJoin(PSNonTerminalParseNode* in_node);
    simba_wstring GenerateCommaList(PSNonTerminalParseNode* in_node);
    simba_wstring GenerateAggregate(PSNonTerminalParseNode* in_node);
    simba_wstring GenerateQualifiedName(PSNonTerminalParseNode* in_node);
    // A catalog, schema or table part of a name with its dot; an absent part
    // is its dot alone once anything was written after in_start.
    void AppendNameQualifier(simba_wstring& io_text, PSParseNode* in_part, std::size_t in_start = 0);

    // The text of a child, written through the visitor.
    simba_wstring Visit(PSParseNode* in_node);

    // A stored string literal ('...' with inner quotes single) written as
    // SQL text, inner quotes doubled again.
    simba_wstring QuoteStoredString(PSParseNode* in_literal, int in_line);

    void AppendWithSpace(simba_wstring& io_text, const simba_wstring& in_piece)
    {
        std::u16string& out = io_text.GetU16String();
        MakeRoom(out, out.size() + in_piece.size() + 1);
        out.append(in_piece.GetU16String());
        out += u' ';
    }
    void AppendWithDot(simba_wstring& io_text, const simba_wstring& in_piece)
    {
        std::u16string& out = io_text.GetU16String();
        MakeRoom(out, out.size() + in_piece.size() + 1);
        out.append(in_piece.GetU16String());
        out += u'.';
    }
    void AppendText(simba_wstring& io_text, const simba_wstring& in_piece)
    {
        std::u16string& out = io_text.GetU16String();
        MakeRoom(out, out.size() + in_piece.size());
        out.append(in_piece.GetU16String());
    }
    // Room for in_needed characters in io_text; a text that grows large
    // moves into a large buffer kept from earlier texts where there is one.
    void MakeRoom(std::u16string& io_text, std::size_t in_needed)
    {
        if (in_needed > io_text.capacity()) { Grow(io_text, in_needed); }
    }
    // The same for a written text handed over: its buffer is kept for a
    // later text, so that a statement is written in a few buffers.
    void AppendText(simba_wstring& io_text, simba_wstring&& in_piece);
    void AppendWithSpace(simba_wstring& io_text, simba_wstring&& in_piece);
    void AppendWithDot(simba_wstring& io_text, simba_wstring&& in_piece);
    void Grow(std::u16string& io_text, std::size_t in_needed);
    // Keeps a buffer for a later text, within bounds.
    void KeepBuffer(std::u16string&& io_buffer);
    // An empty text, in a buffer kept from an earlier one where there is one.
    simba_wstring NewText();
    // "(" text ")".
    simba_wstring Parenthesized(simba_wstring&& in_text);

private:
    PSSql92Generator(const PSSql92Generator&);
    PSSql92Generator& operator=(const PSSql92Generator&);

    // The written select statement with its trailing limit (LIMIT mode).
    simba_wstring GenerateSelectWithLimit(PSNonTerminalParseNode* in_select, PSNonTerminalParseNode* in_orderBy);
    simba_wstring GenerateArithmeticOperand(PSParseNode* in_node);
    // A left-deep chain of AND, OR, +, -, *, / and || operators from its top
    // node: the chain is followed in a loop, so its length is no nesting;
    // only the operands are written through the visitor.
    simba_wstring GenerateChain(PSNonTerminalParseNode* in_node);
    // The same for a left-deep chain of joins; the top join in parentheses
    // when in_parenthesized is set, every join below it always.
    simba_wstring GenerateJoinChain(PSNonTerminalParseNode* in_node, bool in_parenthesized);
    // The same for a left-deep chain of set operations.
    simba_wstring GenerateSetOperationChain(PSNonTerminalParseNode* in_node);
    void AppendTypeAttributes(simba_wstring& io_text, PSParseNode* in_parameters);
    bool InPlace()
    {
        if (m_inPlace < 0) { m_inPlace = WritesInPlace() ? 1 : 0; }
        return m_inPlace != 0;
    }
    // The in-place texts: true when the nonterminal's kind is written here.
    bool WriteNonTerminalInPlace(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    void WriteIdentifier(PSParseNode* in_node, simba_wstring& io_text);
    // A name of a qualified name or column reference, as GenerateIdentifier writes it.
    void WriteName(PSParseNode* in_name, simba_wstring& io_text)
    {
        if (InPlace()) {
            WriteIdentifier(in_name, io_text);
        } else {
            AppendText(io_text, GenerateIdentifier(in_name));
        }
    }
    void WriteNumericLiteral(PSParseNode* in_node, simba_wstring& io_text)
    {
        const std::u16string& digits = in_node->GetStringValue().GetU16String();
        Put(io_text, digits.data(), digits.size());
    }
    void WriteStoredString(PSParseNode* in_literal, int in_line, simba_wstring& io_text);
    void WriteBinaryOperation(PSNonTerminalParseNode* in_node, const simba_wstring& in_operator,
                              simba_wstring& io_text);
    void WriteChain(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    void WriteCommaList(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    // Refuses a node that is no comma list the generator writes.
    void CheckCommaList(PSNonTerminalParseNode* in_node);
    void WriteRowValueList(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    void WriteValueList(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    void WriteColumnReference(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    void WritePredicateStart(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword, simba_wstring& io_text);
    void WriteIn(PSNonTerminalParseNode* in_node, simba_wstring& io_text);
    void WriteKeywordClause(PSNonTerminalParseNode* in_node, const simba_wstring& in_keyword, std::size_t in_child,
                            simba_wstring& io_text);
    // The WHEN ... THEN ... clauses, the ELSE clause where there is one, and END.
    void AppendCaseClauses(simba_wstring& io_text, PSNonTerminalParseNode* in_node, std::size_t in_clauses,
                           PSNonTerminalType in_listKind, PSNonTerminalType in_clauseKind, std::size_t in_else);

    static const std::size_t MAX_SPARE_TEXTS = 64;
    static const std::size_t MAX_LARGE_TEXTS = 16;
    static const std::size_t TEXT_SLACK = 64;

    PSRootParseNode* m_parseTree;
    // The visitor, held here: a generator costs no allocation of its own.
    PSParseTreeSqlVisitor m_ownVisitor;
    PSParseTreeSqlVisitor* m_visitor;
    bool m_useLimit;
    bool m_flatChains;
    // WritesInPlace(), asked once: -1 before.
    int m_inPlace;
    // The links of the chains being written, innermost last.
    std::vector<PSNonTerminalParseNode*> m_chainLinks;
    // Buffers of texts already appended, for reuse.
    std::vector<std::u16string> m_spareTexts;
    // Buffers of large texts, for texts that grow large.
    std::vector<std::u16string> m_largeTexts;
};

}  // namespace SQLEngine
}  // namespace Simba
