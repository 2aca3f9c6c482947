// The rewriting of a statement into the server's dialect.
#include "DataEngine/ULStatementRewrite.h"

#include <atomic>
#include <memory>

#include "Kit/Support/ErrorException.h"
#include "Kit/Support/DiagState.h"

#include "DataEngine/ULSql92Generator.h"
#include "DataEngine/ULStatementText.h"
#include "Kit/Support/TraceWrite.h"
#include "Kit/Support/UnicodeConvert.h"
#include "Parser/PSArena.h"
#include "Parser/ParseSqlStatement.h"
#include "Parser/SEErrors.h"

namespace Simba {
namespace RurevEduve {

using Simba::Support::simba_wstring;
using namespace Simba::SQLEngine;

namespace {

// An informational line of the query executor, traced too.
void LogCommandInfo(Simba::Support::ILogger* in_log, const std::string& in_text)
{
    if (Simba::Support::GetTraceLevel() != 0) {
        Simba::Support::TraceWrite(1, "Simba::RurevEduve::ULQueryExecutor::ULQueryExecutor", __FILE__, __LINE__, "%s",
                                   in_text.c_str());
    }
    if ((nullptr != in_log) && (in_log->GetLogLevel() >= Simba::Support::LOG_INFO)) {
        in_log->LogText(Simba::Support::LOG_INFO, "Simba::RurevEduve", "ULQueryExecutor", "SQL Command",
                        in_text.c_str());
    }
}

// A wide text in a buffer of the thread's parser, given back after use.
struct WideText {
    explicit WideText(simba_wstring&& in_text) : text(std::move(in_text)) {}
    ~WideText() { PSKeepWideText(std::move(text.GetU16String())); }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    simba_wstring text;
};

// The driver binds no parameters: a statement that needs them never runs.
[[noreturn]] void RefuseParameters()
{
    throw Simba::Support::ErrorException(Simba::Support::DIAG_OPTL_FEAT_NOT_IMPLD, Simba::Support::DRIVER_ERROR,
                                         simba_wstring("ParametersNotTaken"));
}

void RefuseParameterMarkers(const std::string& in_sql)
{
    if (PSHasParameterMarker(in_sql)) { RefuseParameters(); }
}

// The statements ParseStatement took (StatementParseCount).
std::atomic<unsigned long long> g_statementParses{0};

// Whether running a parsed statement may change data: anything but a query
// expression.
bool TreeMayChangeData(const PSRootParseNode& in_tree)
{
    switch (in_tree.GetRoot()->GetNonTerminalType()) {
    case PS_NT_TOP_LEVEL_SELECT_STATEMENT:
    case PS_NT_SELECT_STATEMENT:
    case PS_NT_UNION:
    case PS_NT_UNION_ALL:
    case PS_NT_EXCEPT:
    case PS_NT_EXCEPT_ALL:
    case PS_NT_TABLE_VALUE_LIST: return false;
    default: return true;
    }
}

// The tree of a statement other than DROP VIEW; null when it goes as written
// (a syntax error, or no tree to write), with passThroughState the parser's
// diagnostic state (0 for no tree). Raises as RewriteStatement does.
std::unique_ptr<PSRootParseNode> ParseStatement(const PSParserLimits& in_limits, const std::string& in_sql,
                                                int& out_passThroughState)
{
    // The first in_length bytes of the statement, parsed as they are.
    auto parse = [&in_limits, &in_sql](std::size_t in_length) {
        return ParseUtf8SqlStatement(in_limits, in_sql, in_length);
    };

    g_statementParses.fetch_add(1, std::memory_order_relaxed);
    out_passThroughState = 0;
    std::unique_ptr<PSRootParseNode> tree;
    // Without the semicolons and blanks that end it; the scanner skips the
    // comments after them, but not what they follow.
    std::size_t length = PSTrimmedLength(in_sql);
    for (;;) {
        try {
            tree.reset(parse(length));
            break;
        } catch (const SESqlEngineException& e) {
            // Where comments end the statement, it is parsed again without
            // them and the semicolons and blanks before them; an empty
            // statement is no statement to send.
            const bool syntax = SE_DIAG_SYNTAX_ERROR_OR_ACCESS_VIOLATION == e.GetDiagState();
            const std::size_t end = syntax ? PSStatementLength(in_sql) : 0;
            if (!syntax || (0 == end)) {
                // The same diagnostic state, component, key, parameters, row and column.
                throw SESqlEngineException(e);
            }
            if (end == length) {
                out_passThroughState = e.GetDiagState();
                return nullptr;
            }
            length = end;
        }
    }

    if (!tree || (nullptr == tree->GetRoot())) {
        // No tree to write: nothing to rewrite.
        return nullptr;
    }
    // An omitted procedure argument is a parameter too.
    if (tree->HoldsParameter()) { RefuseParameters(); }
    return tree;
}

// Parses and writes anew a statement other than DROP VIEW, telling whether
// running it may change data (one sent as written may).
std::string Rewrite(Simba::Support::ILogger* in_log, const PSParserLimits& in_limits, const std::string& in_sql,
                    bool& out_mayChangeData)
{
    int passThroughState = 0;
    std::unique_ptr<PSRootParseNode> tree = ParseStatement(in_limits, in_sql, passThroughState);
    out_mayChangeData = !tree || TreeMayChangeData(*tree);
    if (!tree) {
        if (0 != passThroughState) {
            LogCommandInfo(in_log, "Continue with pass through mod after parser exception :" +
                                       std::to_string(passThroughState));
        }
        return in_sql;
    }

    try {
        std::string text;
        {
            // The generator gives its buffers back to the thread before the
            // text it wrote joins them.
            auto generate = [&tree](bool in_flat) {
                ULSql92Generator generator(true, true);
                generator.SetFlatChains(in_flat);
                return generator.GenerateSqlStatement(tree->GetRoot());
            };
            // Nesting n takes 2n parentheses.
            auto nested = [](const std::u16string& in_text) {
                return (in_text.size() > 2 * PS_MAX_TEXT_NESTING) && (PSTextNesting(in_text) > PS_MAX_TEXT_NESTING);
            };
            WideText generated(generate(false));
            if (nested(generated.text.GetU16String())) {
                // Nested too deeply to be read again: written again with its
                // chains flat, or, still too deep, as written, as a tree too
                // deep to be written goes.
                WideText flat(generate(true));
                if (nested(flat.text.GetU16String())) {
                    ThrowInvalidOperation("GenerateSqlStatement", "ULStatementRewrite", __LINE__);
                }
                generated.text.GetU16String().swap(flat.text.GetU16String());
            }
            const std::u16string& wide = generated.text.GetU16String();
            char16_t bits = 0;
            for (char16_t c : wide) { bits |= c; }
            // ASCII, the common case, narrowed into a text of its exact length.
            if (bits < 0x80) {
                // Through plain pointers, so that the loop is vectorised.
                text.resize(wide.size());
                char* out = &text[0];
                const char16_t* in = wide.data();
                const std::size_t size = wide.size();
                for (std::size_t i = 0; i < size; ++i) { out[i] = static_cast<char>(in[i]); }
            } else {
                text = Simba::Support::ToAnsiString(generated.text);
            }
        }
        return text;
    } catch (...) {
        LogCommandInfo(in_log, "This command isn't supported by sqlGenerator 92 though passed the if clause");
        return in_sql;
    }
}

}  // namespace

std::string RewriteStatement(Simba::Support::ILogger* in_log, const PSParserLimits::PropertyReader& in_getProperty,
                             const std::string& in_sql)
{
    RefuseParameterMarkers(in_sql);
    if (IsDropView(in_sql)) { return in_sql; }
    bool mayChangeData = true;
    return Rewrite(in_log, ReadParserLimits(in_getProperty, false), in_sql, mayChangeData);
}

std::string RewriteStatement(Simba::Support::ILogger* in_log, const PSParserLimits& in_limits,
                             const std::string& in_sql)
{
    RefuseParameterMarkers(in_sql);
    if (IsDropView(in_sql)) { return in_sql; }
    bool mayChangeData = true;
    return Rewrite(in_log, in_limits, in_sql, mayChangeData);
}

std::string RewriteStatement(Simba::Support::ILogger* in_log, const PSParserLimits& in_limits, std::string&& in_sql,
                             bool& out_mayChangeData)
{
    RefuseParameterMarkers(in_sql);
    if (IsDropView(in_sql)) {
        out_mayChangeData = true;
        return std::move(in_sql);
    }
    return Rewrite(in_log, in_limits, in_sql, out_mayChangeData);
}

unsigned long long StatementParseCount() { return g_statementParses.load(std::memory_order_relaxed); }

}  // namespace RurevEduve
}  // namespace Simba
