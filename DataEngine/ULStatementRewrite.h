#pragma once
// The rewriting of a statement into the server's dialect before it is sent.
#include <string>

#include "Kit/Support/ILogger.h"
#include "Parser/PSParserLimits.h"

namespace Simba {
namespace RurevEduve {

// The text to send for a statement as the application wrote it (UTF-8).
//
// A statement with a "?" parameter marker is refused before anything else
// (HYC00, key "ParametersNotTaken"): the driver binds no parameters.
// A DROP VIEW goes as written, without parsing. Semicolons, blanks and
// comments that end the statement are not parsed; a statement of nothing else
// is refused as the syntax error it is (diagnostic state 55). Any other
// statement is parsed under the connection's limits (read through
// in_getProperty) and written anew by the driver's generator; one whose tree
// holds a parameter (an omitted procedure argument) is refused as a marker is.
// It goes as written when the parser rejects it with diagnostic state 55 (a
// syntax error, an exceeded limit, a reserved word ...), when the generator
// cannot write it, or when the text written would nest parentheses deeper than
// PS_MAX_TEXT_NESTING even with its left-deep chains written flat (a text
// nested that deep is written again flat). Any other parse failure raises: an
// SQL-engine failure as a copy of it, any other exception as it is.
std::string RewriteStatement(Simba::Support::ILogger* in_log,
                             const Simba::SQLEngine::PSParserLimits::PropertyReader& in_getProperty,
                             const std::string& in_sql);

// The same under the connection's limits read before (ReadParserLimits).
std::string RewriteStatement(Simba::Support::ILogger* in_log, const Simba::SQLEngine::PSParserLimits& in_limits,
                             const std::string& in_sql);

// The same, taking the text over where it goes as written without parsing,
// and telling from the one parse whether running the statement may change
// data: false only for a plain query (a query expression, with ORDER BY or
// LIMIT); true for any other, also for one sent as written (a DROP VIEW, a
// text the parser rejects). A statement refused raises and tells nothing.
std::string RewriteStatement(Simba::Support::ILogger* in_log, const Simba::SQLEngine::PSParserLimits& in_limits,
                             std::string&& in_sql, bool& out_mayChangeData);

// The statements parsed by the rewrite in this process (tests count them).
unsigned long long StatementParseCount();

}  // namespace RurevEduve
}  // namespace Simba
