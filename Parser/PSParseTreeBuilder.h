// The state of one parse: the scanner, the node list, the token-text arena,
// the error record; creates and registers every node of the tree.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Parser/PSArena.h"
#include "Parser/PSParseNode.h"
#include "Parser/PSParserLimits.h"
#include "Parser/PSRootParseNode.h"
#include "Parser/SEErrors.h"

namespace Simba {
namespace SQLEngine {

// A parser location: columns count bytes from 1; only the columns change.
struct PSLocation {
    int first_line;
    int first_column;
    int last_line;
    int last_column;
};

// The scanner instance of one parse and its input buffer.
struct PSScannerHandle {
    void* scanner = nullptr;
    void* buffer = nullptr;
};

// Room for a scanner's own small blocks, so that starting one takes nothing
// from the heap; what does not fit comes from the heap.
struct PSScannerMemory {
    static constexpr std::size_t SIZE = 1024;
    alignas(std::max_align_t) unsigned char bytes[SIZE];
    std::size_t used = 0;
};

// Trees deeper than this are refused as a parse failure, so the statement is
// sent as written and nothing walks a tree deep enough to exhaust the stack.
// A left-deep chain of AND, OR, +, -, *, / or || counts as one level.
const std::size_t PS_MAX_TREE_DEPTH = 2000;

class PSParseTreeBuilder {
public:
    PSParseTreeBuilder(PSParserLimits* in_limits, const simba_wstring& in_statement);
    // Over in_length bytes of UTF-8 text, as over the same text widened.
    PSParseTreeBuilder(PSParserLimits* in_limits, const char* in_utf8, std::size_t in_length);
    ~PSParseTreeBuilder();

    PSParseTreeBuilder(const PSParseTreeBuilder&) = delete;
    PSParseTreeBuilder& operator=(const PSParseTreeBuilder&) = delete;

    // Runs the parse; the tree holder (caller owns it), or nullptr when no root was set.
    PSRootParseNode* Parse();

    // Node factories: each registers the node; nullptr when memory runs out.
    // A nonterminal of a kind with the given children appended in order.
    PSNonTerminalParseNode* CreateNonTerminalNode(PSNonTerminalType in_kind,
                                                  std::initializer_list<PSParseNode*> in_children = {});
    PSParseNode* CreateNullNode();
    PSParseNode* CreateIdentifierNode(const char* in_text, bool in_quoted);
    PSParseNode* CreateLiteralNode(const char* in_text, PSLiteralType in_type);
    PSParseNode* CreateFlagNode(PSNonTerminalType in_kind, PSFlagType in_value);
    // A function name; a quoted one is never a built-in.
    PSParseNode* CreateScalarOrAggrFnNode(const char* in_name, bool in_quoted = false);
    // "?" gets the next index of the parse; an omitted procedure argument is named, index 65535.
    PSParseNode* CreateParameterNode(bool in_omittedArgument);
    // DATA_TYPE[interval type]; precisions absent (nullptr or a null node) are 9.
    PSParseNode* CreateIntervalDataTypeNode(PSIntervalType in_type, PSParseNode* in_leading,
                                            PSParseNode* in_fractional);
    PSParseNode* CreateIntervalLiteralNode(PSLiteralType in_kind, PSParseNode* in_sign, PSParseNode* in_string,
                                           PSParseNode* in_leading, PSParseNode* in_fractional);
    // Removes a node from the node list and deletes it.
    void DeleteNode(PSParseNode* in_node);

    // A zero-filled token buffer of in_size bytes, freed when the parse ends.
    char* AllocateTokenText(std::size_t in_size);
    // A NUL-terminated copy of in_length bytes; in_quoted marks the text of
    // a quoted identifier (see IsQuotedTokenText).
    char* CopyTokenText(const char* in_text, std::size_t in_length, bool in_quoted = false);
    // True for a text of CopyTokenText made with in_quoted set.
    static bool IsQuotedTokenText(const char* in_text) { return in_text[-1] == QUOTED_TEXT_MARK; }

    void SetRoot(PSParseNode* in_root) { m_root = in_root; }
    // What yyerror records: message, error column, failed flag.
    void ReportError(const PSLocation* in_location, const char* in_message);
    void MoveErrorColumnBack(PSLocation* io_location, std::size_t in_columns);

    enum LimitMoveResult { LIMIT_OK, LIMIT_SYNTAX_ERROR, LIMIT_ABORT };
    // Moves a LIMIT part into the select it applies to, as its row limit.
    LimitMoveResult MoveLimit(PSParseNode* in_limit, PSParseNode* in_target, std::size_t& out_back);
    // A TOP or LIMIT value must be an unsigned integer literal or a parameter.
    bool CheckLimitValue(PSParseNode* in_limit, std::size_t& out_back);

    // Parser stack memory, owned by the builder so that nothing leaks on unwind.
    void* AllocateParserStack(std::size_t in_size);
    void FreeParserStack(void* in_block);

    // Counts each grammar rule reduced (by production number) into in_counts.
    void SetRuleCounter(std::vector<unsigned>* in_counts) { m_ruleCounts = in_counts; }
    void NoteReduction(int in_rule)
    {
        if (m_ruleCounts != nullptr && in_rule >= 0 && static_cast<std::size_t>(in_rule) < m_ruleCounts->size()) {
            ++(*m_ruleCounts)[in_rule];
        }
    }

    const std::string& GetNarrowStatement() const { return m_statement; }

    // The statement with the error marker placed for an error column.
    std::string MarkStatement(simba_int32 in_errorColumn) const;

private:
    // Checks the limits and the statement's length in_units (UTF-16 units),
    // and takes room for its in_bytes of UTF-8; the constructors above then
    // fill it.
    PSParseTreeBuilder(PSParserLimits* in_limits, std::size_t in_units, std::size_t in_bytes);
    void TakeNodeList();

    // The byte in front of every copied token text.
    static const char PLAIN_TEXT_MARK = 0;
    static const char QUOTED_TEXT_MARK = 1;

    template<typename NodeT, typename... Args> NodeT* Register(Args&&... in_args);
    simba_uint32 ReadPrecision(PSParseNode* in_precision, simba_uint32 in_low, const char* in_rangeKey);
    std::size_t MaxDepth() const;
    void ReleaseArena();

    PSParseNode* m_root;
    PSScannerHandle m_scanner;
    PSScannerMemory m_scannerMemory;
    std::string m_scannerText;
    std::vector<PSParseNode*> m_nodes;
    std::string m_statement;
    PSParserLimits* m_limits;
    PSParserErrorInfo m_errorInfo;
    PSArena m_nodeArena;
    PSArena m_textArena;
    std::vector<void*> m_parserStacks;
    simba_uint16 m_nextParameterIndex;
    // Parameter nodes made, "?" and omitted procedure arguments alike.
    std::size_t m_parameterNodes;
    // Row limits moved into a select: each may have made the tree one level
    // deeper than the heights of the nodes above that select say.
    std::size_t m_limitMoves;
    std::vector<unsigned>* m_ruleCounts;
};

}  // namespace SQLEngine
}  // namespace Simba
