// The two process-wide node-kind tables (kind -> name text, kind -> SQL text),
// filled once under the parser lock by the first parse of the process.
#pragma once

#include "Kit/Support/simba_wstring.h"
#include "Parser/PSTypes.h"

namespace Simba {
namespace SQLEngine {

// Fills whichever table is still empty (the SQL-text table first).
void BuildNonTerminalNameMaps();

// Exact-key lookups; nullptr when the kind is not in the table.
const Simba::Support::simba_wstring* LookupNonTerminalName(PSNonTerminalType in_kind);
const Simba::Support::simba_wstring* LookupNonTerminalSqlText(PSNonTerminalType in_kind);
// Both lookups at once.
void LookupNonTerminalTexts(PSNonTerminalType in_kind, const Simba::Support::simba_wstring*& out_name,
                            const Simba::Support::simba_wstring*& out_sqlText);

}  // namespace SQLEngine
}  // namespace Simba
