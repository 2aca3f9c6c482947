// Registry: the set of live handle objects, added at allocation, found by
// pointer and type, and dropped when freed.
#include "Kit/ODBC/Registry.h"

#include <mutex>
#include <unordered_map>

namespace Simba {
namespace ODBC {

namespace {
struct RegistryData {
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<Handle>> handles;
};

// Never destroyed: handles may be freed from static destructors at exit.
RegistryData& Reg()
{
    static RegistryData* data = new RegistryData;
    return *data;
}
}  // namespace

void Registry::Add(const std::shared_ptr<Handle>& h)
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Reg().handles[h.get()] = h;
    h->slot.tag.store(HandleSlot::TagOf(h->type), std::memory_order_release);
}

void Registry::Remove(Handle* h)
{
    std::shared_ptr<Handle> keep;
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        auto it = Reg().handles.find(h);
        if (it == Reg().handles.end()) return;
        keep = std::move(it->second);
        keep->freed.store(true, std::memory_order_release);
        Reg().handles.erase(it);
    }
    // keep dies here, outside the registry lock.
}

std::shared_ptr<Handle> Registry::Find(void* h, HandleType t)
{
    HandleSlot* slot = HandleSlot::Live(h, t);
    if (!slot) return nullptr;
    // Under the registry lock a slot that still holds its handle is one the
    // registry owns: Remove marks it freed under the same lock.
    std::lock_guard<std::mutex> lock(Reg().mutex);
    if (!slot->Holds(t)) return nullptr;
    return static_cast<Handle*>(h)->shared_from_this();
}

}  // namespace ODBC
}  // namespace Simba
