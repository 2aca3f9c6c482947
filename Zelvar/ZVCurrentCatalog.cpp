// The current catalog name under its lock: read, and claimed by the first
// successful connect (a later one must name the same catalog).
#include "Zelvar/ZVCurrentCatalog.h"

#include <mutex>

namespace Simba {
namespace RurevEduve {

using Simba::Support::simba_wstring;

namespace {
std::mutex& CatalogMutex()
{
    static std::mutex m;
    return m;
}
simba_wstring& CatalogName()
{
    static simba_wstring name("");
    return name;
}
}  // namespace

simba_wstring GetCurrentCatalog()
{
    std::lock_guard<std::mutex> lock(CatalogMutex());
    return CatalogName();
}

void SetCurrentCatalog(const simba_wstring& name)
{
    std::lock_guard<std::mutex> lock(CatalogMutex());
    CatalogName() = name;
}

bool ClaimCurrentCatalog(const simba_wstring& name, simba_wstring& out_current)
{
    std::lock_guard<std::mutex> lock(CatalogMutex());
    out_current = CatalogName();
    if (!out_current.IsEmpty() && !out_current.IsEqual(name, true)) return false;
    CatalogName() = name;
    return true;
}

}  // namespace RurevEduve
}  // namespace Simba
