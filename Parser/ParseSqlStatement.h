// The one entry into the SQL parser: a statement in, its parse tree out.
#pragma once

#include <string>

#include "Kit/Support/simba_wstring.h"
#include "Parser/PSParserLimits.h"
#include "Parser/PSRootParseNode.h"

namespace Simba {
namespace DSI {
class IConnection;
}
namespace SQLEngine {

// Parses one statement under the connection's limits (its properties 62 and
// 65 to 85). Returns the tree holder (the caller owns it), or nullptr when the
// statement produced no tree. Throws the SQL engine's exceptions; those with
// diagnostic state 55 mean the statement may be sent as written.
PSRootParseNode* ParseSqlStatement(Simba::DSI::IConnection* in_connection, const simba_wstring& in_statement,
                                   bool in_limitsOnly);

// The same with the limits read through any property lookup.
PSRootParseNode* ParseSqlStatement(const PSParserLimits::PropertyReader& in_getProperty,
                                   const simba_wstring& in_statement, bool in_limitsOnly);

// The limits as ParseSqlStatement reads them, for many statements to be
// parsed under; throws as a property lookup does.
PSParserLimits ReadParserLimits(const PSParserLimits::PropertyReader& in_getProperty, bool in_limitsOnly);

// The same under a copy of limits from ReadParserLimits.
PSRootParseNode* ParseSqlStatement(const PSParserLimits& in_limits, const simba_wstring& in_statement);

// The same for the first in_length bytes of in_text, UTF-8: the tree of the
// same text widened, without widening it (its length counted in UTF-16 units).
PSRootParseNode* ParseUtf8SqlStatement(const PSParserLimits& in_limits, const std::string& in_text,
                                       std::size_t in_length);

// True when the statement's tokens hold a "?" parameter marker; a "?" in a
// comment, a literal or a quoted name is none. in_text is UTF-8 (read up to a NUL).
bool PSHasParameterMarker(const std::string& in_text);

// The length of the statement without what may follow its last token: the
// semicolons, the blanks (form feeds too) and the comments that end it; 0 for
// an empty statement. A block comment never closed stays (an invalid token).
// in_text is UTF-8 (read up to a NUL).
std::size_t PSStatementLength(const std::string& in_text);

// The same without the semicolons and blanks that end it only, looked at
// from its end: the statement that PSStatementLength gives where no comment
// follows its last token, and the same statement to the scanner otherwise.
std::size_t PSTrimmedLength(const std::string& in_text);

}  // namespace SQLEngine
}  // namespace Simba
