#pragma once
// The process-wide current catalog name: empty until the first successful
// connect of the process names it; the catalog of every result column and
// catalog row.
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace RurevEduve {

Simba::Support::simba_wstring GetCurrentCatalog();
void SetCurrentCatalog(const Simba::Support::simba_wstring& name);

// In one critical section: when the current name is empty or equal to name
// (letter case counts), makes name current and returns true; otherwise
// returns false. out_current receives the name that was current before.
bool ClaimCurrentCatalog(const Simba::Support::simba_wstring& name, Simba::Support::simba_wstring& out_current);

}  // namespace RurevEduve
}  // namespace Simba
