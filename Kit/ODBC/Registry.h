// The registry of live handles: it owns every handle object. Which pointer is
// a live handle is the handle heap's answer (HandleSlot::Live); the registry
// keeps a handle alive for a caller that runs without its lock.
#pragma once

#include "Kit/ODBC/Handle.h"

#include <memory>

namespace Simba {
namespace ODBC {

class Registry {
public:
    static void Add(const std::shared_ptr<Handle>& h);
    static void Remove(Handle* h);
    // The live handle of type t at h, kept alive by the pointer returned;
    // null for anything else.
    static std::shared_ptr<Handle> Find(void* h, HandleType t);
};

}  // namespace ODBC
}  // namespace Simba
