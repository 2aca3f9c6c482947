// ParseSqlStatement: reads the limits, runs the grammar over one statement and
// hands back its tree, or raises the parse's error.
#include "Parser/ParseSqlStatement.h"

#include "Kit/DSI/IConnection.h"
#include "Parser/PSNonTerminalMaps.h"
#include "Parser/PSParseTreeBuilder.h"

namespace Simba {
namespace SQLEngine {

// The flag is passed to the PSParserLimits constructor, and escapes are always switched on before
// the properties are read.
PSParserLimits ReadParserLimits(const PSParserLimits::PropertyReader& in_getProperty, bool in_limitsOnly)
{
    PSParserLimits limits(in_limitsOnly);
    limits.SetEscapesAllowed(true);
    limits.ReadLimits(in_getProperty);
    // The reserved-word set is built only when in_limitsOnly is false.
    if (!in_limitsOnly) { limits.BuildReservedWordSet(); }
    return limits;
}

PSRootParseNode* ParseSqlStatement(const PSParserLimits& in_limits, const simba_wstring& in_statement)
{
    // This runs on every parse, before any builder exists.
    BuildNonTerminalNameMaps();
    // The builder gets the address of a local copy, not the caller's limits. One set of limits
    // from ReadParserLimits can therefore serve many statements.
    PSParserLimits limits(in_limits);
    PSParseTreeBuilder builder(&limits, in_statement);
    return builder.Parse();
}

PSRootParseNode* ParseUtf8SqlStatement(const PSParserLimits& in_limits, const std::string& in_text,
                                       std::size_t in_length)
{
    BuildNonTerminalNameMaps();
    PSParserLimits limits(in_limits);
    // Only the first in_length bytes are handed over, not in_text.size(). The caller must keep
    // in_length within the string.
    PSParseTreeBuilder builder(&limits, in_text.data(), in_length);
    return builder.Parse();
}

PSRootParseNode* ParseSqlStatement(const PSParserLimits::PropertyReader& in_getProperty,
                                   const simba_wstring& in_statement, bool in_limitsOnly)
{
    // The limits are read again through the property lookup on every call.
    return ParseSqlStatement(ReadParserLimits(in_getProperty, in_limitsOnly), in_statement);
}

PSRootParseNode* ParseSqlStatement(Simba::DSI::IConnection* in_connection, const simba_wstring& in_statement,
                                   bool in_limitsOnly)
{
    // A null connection raises an invalid-argument error with the parameters "ParseSqlStatement"
    // and "1", before any property is read.
    if (in_connection == nullptr) {
        throw SEInvalidArgumentException({simba_wstring("ParseSqlStatement"), simba_wstring("1")});
    }
    return ParseSqlStatement(
        [in_connection](simba_int32 in_id) -> const Simba::Support::AttributeData* {
            return in_connection->GetProperty(in_id);
        },
        in_statement, in_limitsOnly);
}

}  // namespace SQLEngine
}  // namespace Simba
