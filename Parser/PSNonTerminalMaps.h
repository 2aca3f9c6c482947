// The two process-wide node-kind tables (kind -> name text, kind -> SQL text),
// filled once under the parser lock by the first parse of the process.
#pragma once

#include <atomic>

#include "Kit/Support/simba_wstring.h"
#include "Parser/PSTypes.h"

namespace Simba {
namespace SQLEngine {

// One table: kinds run from 0 to 143; a kind without a text is marked absent.
struct PSKindTextMap {
    static const int KIND_LIMIT = 144;
    Simba::Support::simba_wstring text[KIND_LIMIT];
    bool present[KIND_LIMIT] = {};

    void emplace(PSNonTerminalType in_kind, const Simba::Support::simba_wstring& in_text)
    {
        text[in_kind] = in_text;
        present[in_kind] = true;
    }
};

// The tables, for the lookups below (nullptr before they are built).
extern std::atomic<const PSKindTextMap*> g_psNonTerminalNameMap;
extern std::atomic<const PSKindTextMap*> g_psNonTerminalSqlTextMap;

inline const Simba::Support::simba_wstring* PSLookupKindText(const std::atomic<const PSKindTextMap*>& in_map,
                                                             PSNonTerminalType in_kind)
{
    const PSKindTextMap* map = in_map.load(std::memory_order_acquire);
    if (map == nullptr) { return nullptr; }
    if (in_kind < 0 || in_kind >= PSKindTextMap::KIND_LIMIT || !map->present[in_kind]) { return nullptr; }
    return &map->text[in_kind];
}

// Fills whichever table is still empty (the SQL-text table first).
void BuildNonTerminalNameMaps();

// Exact-key lookups; nullptr when the kind is not in the table.
const Simba::Support::simba_wstring* LookupNonTerminalName(PSNonTerminalType in_kind);
const Simba::Support::simba_wstring* LookupNonTerminalSqlText(PSNonTerminalType in_kind);
// Both lookups at once, inline.
inline void LookupNonTerminalTexts(PSNonTerminalType in_kind, const Simba::Support::simba_wstring*& out_name,
                                   const Simba::Support::simba_wstring*& out_sqlText)
{
    out_name = PSLookupKindText(g_psNonTerminalNameMap, in_kind);
    out_sqlText = PSLookupKindText(g_psNonTerminalSqlTextMap, in_kind);
}

}  // namespace SQLEngine
}  // namespace Simba
