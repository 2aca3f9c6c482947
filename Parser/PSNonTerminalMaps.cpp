#include "Parser/PSNonTerminalMaps.h"

#include <atomic>
#include <memory>

#include "Kit/Support/CriticalSection.h"

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_wstring;

namespace {

// Kinds run from 0 to 143; a kind without a text is marked absent.
const int KIND_LIMIT = 144;

struct KindTextMap {
    simba_wstring text[KIND_LIMIT];
    bool present[KIND_LIMIT] = {};

    void emplace(PSNonTerminalType in_kind, const simba_wstring& in_text)
    {
        text[in_kind] = in_text;
        present[in_kind] = true;
    }
};

// Each table is published whole: a reader sees either no table or a full one.
std::atomic<const KindTextMap*> NonTerminalNameMap(nullptr);
std::atomic<const KindTextMap*> NonTerminalSqlTextMap(nullptr);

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
    Simba::Support::CriticalSectionLock guard(ParserLock());
    if (NonTerminalSqlTextMap.load(std::memory_order_acquire) == nullptr) {
        NonTerminalSqlTextMap.store(CreateNonTerminalSqlTextMap(), std::memory_order_release);
    }
    if (NonTerminalNameMap.load(std::memory_order_acquire) == nullptr) {
        NonTerminalNameMap.store(CreateNonTerminalNameMap(), std::memory_order_release);
    }
}

namespace {
const simba_wstring* Lookup(const std::atomic<const KindTextMap*>& in_map, PSNonTerminalType in_kind)
{
    const KindTextMap* map = in_map.load(std::memory_order_acquire);
    if (map == nullptr) { return nullptr; }
    if (in_kind < 0 || in_kind >= KIND_LIMIT || !map->present[in_kind]) { return nullptr; }
    return &map->text[in_kind];
}
}  // namespace

const simba_wstring* LookupNonTerminalName(PSNonTerminalType in_kind) { return Lookup(NonTerminalNameMap, in_kind); }

void LookupNonTerminalTexts(PSNonTerminalType in_kind, const simba_wstring*& out_name,
                            const simba_wstring*& out_sqlText)
{
    out_name = Lookup(NonTerminalNameMap, in_kind);
    out_sqlText = Lookup(NonTerminalSqlTextMap, in_kind);
}

const simba_wstring* LookupNonTerminalSqlText(PSNonTerminalType in_kind)
{
    return Lookup(NonTerminalSqlTextMap, in_kind);
}

}  // namespace SQLEngine
}  // namespace Simba
