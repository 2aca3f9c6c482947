// The parser lock and the node-kind tables (name and SQL text of each kind),
// built once by the first parse of the process.
#include "Parser/PSNonTerminalMaps.h"

#include <atomic>
#include <memory>

#include "Kit/Support/CriticalSection.h"

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_wstring;

// Each table is published whole: a reader sees either no table or a full one.
std::atomic<const PSKindTextMap*> g_psNonTerminalNameMap(nullptr);
std::atomic<const PSKindTextMap*> g_psNonTerminalSqlTextMap(nullptr);

namespace {

const int KIND_LIMIT = PSKindTextMap::KIND_LIMIT;
using KindTextMap = PSKindTextMap;
std::atomic<const KindTextMap*>& NonTerminalNameMap = g_psNonTerminalNameMap;
std::atomic<const KindTextMap*>& NonTerminalSqlTextMap = g_psNonTerminalSqlTextMap;

Simba::Support::CriticalSection& ParserLock()
{
    static Simba::Support::CriticalSection lock;
    return lock;
}

// Frees the tables when the library unloads.
struct MapOwner {
    ~MapOwner()
    {
        delete NonTerminalNameMap.exchange(nullptr);
        delete NonTerminalSqlTextMap.exchange(nullptr);
    }
} g_mapOwner;

struct KindEntry {
    PSNonTerminalType kind;
    const char* name;
    const char* sqlText;  // nullptr: the name
};

constexpr KindEntry KIND_ENTRIES[] = {
#define PS_NT_KIND(name, value, sql) {PS_NT_##name, "PS_NT_" #name, sql},
#define PS_NT_FLAG_KIND(name, value)
#include "Parser/PSNonTerminalTypes.def"
#undef PS_NT_KIND
#undef PS_NT_FLAG_KIND
};

static_assert(sizeof(KIND_ENTRIES) / sizeof(KIND_ENTRIES[0]) == 142, "142 kinds have texts");

constexpr bool KindsInRange()
{
    for (const KindEntry& entry : KIND_ENTRIES) {
        if (entry.kind < 0 || entry.kind >= KIND_LIMIT) { return false; }
    }
    return true;
}
static_assert(KindsInRange(), "every kind indexes the tables");

}  // namespace

KindTextMap* CreateNonTerminalSqlTextMap()
{
    std::unique_ptr<KindTextMap> map(new KindTextMap);
    for (const KindEntry& entry : KIND_ENTRIES) {
        map->emplace(entry.kind, simba_wstring(entry.sqlText != nullptr ? entry.sqlText : entry.name));
    }
    return map.release();
}

KindTextMap* CreateNonTerminalNameMap()
{
    std::unique_ptr<KindTextMap> map(new KindTextMap);
    for (const KindEntry& entry : KIND_ENTRIES) { map->emplace(entry.kind, simba_wstring(entry.name)); }
    return map.release();
}

void BuildNonTerminalNameMaps()
{
    // Built once: later parses see both tables without taking the lock.
    if (NonTerminalSqlTextMap.load(std::memory_order_acquire) != nullptr &&
        NonTerminalNameMap.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    Simba::Support::CriticalSectionLock guard(ParserLock());
    if (NonTerminalSqlTextMap.load(std::memory_order_acquire) == nullptr) {
        NonTerminalSqlTextMap.store(CreateNonTerminalSqlTextMap(), std::memory_order_release);
    }
    if (NonTerminalNameMap.load(std::memory_order_acquire) == nullptr) {
        NonTerminalNameMap.store(CreateNonTerminalNameMap(), std::memory_order_release);
    }
}

const simba_wstring* LookupNonTerminalName(PSNonTerminalType in_kind)
{
    return PSLookupKindText(g_psNonTerminalNameMap, in_kind);
}

const simba_wstring* LookupNonTerminalSqlText(PSNonTerminalType in_kind)
{
    return PSLookupKindText(g_psNonTerminalSqlTextMap, in_kind);
}

}  // namespace SQLEngine
}  // namespace Simba
