// The rewriting of a statement into the server's dialect.
#include "DataEngine/ULStatementRewrite.h"

#include <memory>

#include "DataEngine/ULSql92Generator.h"
#include "DataEngine/ULStatementText.h"
#include "Kit/Support/TraceWrite.h"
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

// Parses and writes anew a statement other than DROP VIEW.
std::string Rewrite(Simba::Support::ILogger* in_log, const PSParserLimits& in_limits, const std::string& in_sql)
{
    std::unique_ptr<PSRootParseNode> tree;
    try {
        tree.reset(ParseSqlStatement(in_limits, simba_wstring::FromUTF8(in_sql)));
    } catch (const SESqlEngineException& e) {
        if (SE_DIAG_SYNTAX_ERROR_OR_ACCESS_VIOLATION != e.GetDiagState()) {
            // The same diagnostic state, component, key, parameters, row and column.
            throw SESqlEngineException(e);
        }
        LogCommandInfo(in_log,
                       "Continue with pass through mod after parser exception :" + std::to_string(e.GetDiagState()));
        return in_sql;
    }

    if (!tree || (nullptr == tree->GetRoot())) {
        // No tree to write: nothing to rewrite.
        return in_sql;
    }

    try {
        std::string text;
        {
            ULSql92Generator generator(true, true);
            text = Simba::Support::ToAnsiString(generator.GenerateSqlStatement(tree->GetRoot()));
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
    if (IsDropView(in_sql)) { return in_sql; }
    return Rewrite(in_log, ReadParserLimits(in_getProperty, false), in_sql);
}

std::string RewriteStatement(Simba::Support::ILogger* in_log, const PSParserLimits& in_limits,
                             const std::string& in_sql)
{
    if (IsDropView(in_sql)) { return in_sql; }
    return Rewrite(in_log, in_limits, in_sql);
}

}  // namespace RurevEduve
}  // namespace Simba
