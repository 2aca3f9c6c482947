// The registry of live handles: it owns every handle object.
#pragma once

#include "Kit/ODBC/Handle.h"

#include <memory>

namespace Simba {
namespace ODBC {

class Registry {
public:
    static void Add(const std::shared_ptr<Handle>& h);
    static void Remove(Handle* h);
    static std::shared_ptr<Handle> Find(void* h, HandleType t);
};

}  // namespace ODBC
}  // namespace Simba
