#pragma once
// The visitor through which the SQL-92 generator writes a child node of any
// class: each visit calls back the generator operation for the node's class
// (and, for a nonterminal, its kind) and keeps the text of the last
// completed visit.
#include "Parser/IParseTreeVisitor.h"
#include "Kit/Support/simba_wstring.h"

#include <cstddef>
#include <utility>

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_wstring;

class PSSql92Generator;

class PSParseTreeSqlVisitor : public IParseTreeVisitor {
public:
    // in_generator: the generator called back (not owned, never null).
    explicit PSParseTreeSqlVisitor(PSSql92Generator* in_generator);
    virtual ~PSParseTreeSqlVisitor();

    virtual void VisitNonTerminalParseNode(PSNonTerminalParseNode* in_node);
    virtual void VisitNullParseNode(PSNullParseNode* in_node);
    virtual void VisitFlagParseNode(PSFlagParseNode* in_node);
    virtual void VisitIdentifierParseNode(PSIdentifierParseNode* in_node);
    virtual void VisitParameterParseNode(PSParameterParseNode* in_node);
    virtual void VisitLiteralParseNode(PSLiteralParseNode* in_node);
    virtual void VisitIntervalLiteralParseNode(PSIntervalLiteralParseNode* in_node);
    virtual void VisitIntervalDataTypeParseNode(PSIntervalDataTypeParseNode* in_node);
    virtual void VisitScalarOrAggrFnParseNode(PSScalarOrAggrFnParseNode* in_node);

    // A copy of the text of the last completed visit.
    simba_wstring GetSqlString() const;
    // The text of the last completed visit, moved out.
    simba_wstring TakeSqlString() { return std::move(m_result); }

    // Nonterminals nested deeper than this are refused (the statement is then
    // sent as written) so that a deep tree cannot exhaust the stack.
    static const std::size_t MAX_NESTING = 3000;

    // A nonterminal that the generator writes without a visit counts as a
    // visit of it counts, for the life of this object.
    class Nesting {
    public:
        explicit Nesting(PSParseTreeSqlVisitor& io_visitor) : m_visitor(io_visitor)
        {
            const char* position = static_cast<const char*>(__builtin_frame_address(0));
            if ((0 == io_visitor.m_depth) || (io_visitor.m_depth >= MAX_NESTING) ||
                ((nullptr != io_visitor.m_stackLimit) && (position < io_visitor.m_stackLimit))) {
                io_visitor.CheckNesting(position);
            }
            ++io_visitor.m_depth;
        }
        ~Nesting() { --m_visitor.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        PSParseTreeSqlVisitor& m_visitor;
    };

private:
    PSParseTreeSqlVisitor(const PSParseTreeSqlVisitor&);
    PSParseTreeSqlVisitor& operator=(const PSParseTreeSqlVisitor&);

    simba_wstring VisitNonTerminal(PSNonTerminalParseNode* in_node);
    // Finds the stack's limit at the first level; refuses a level too deep.
    void CheckNesting(const char* in_position);
    simba_wstring VisitExcept(PSNonTerminalParseNode* in_node);
    simba_wstring VisitFunction(PSNonTerminalParseNode* in_node);
    simba_wstring VisitSelect(PSNonTerminalParseNode* in_node);
    simba_wstring VisitSortedSelect(PSNonTerminalParseNode* in_node);

    PSSql92Generator* m_generator;
    simba_wstring m_result;
    std::size_t m_depth;
    const char* m_stackLimit;
};

}  // namespace SQLEngine
}  // namespace Simba
