// DSIPropertyMap: property id -> owned AttributeData, thread-safe.
#pragma once

#include <map>
#include <memory>

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/CriticalSection.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

using Simba::Support::AttributeData;
using Simba::Support::simba_int32;

class DSIPropertyMap {
public:
    DSIPropertyMap() = default;
    DSIPropertyMap(const DSIPropertyMap&) = delete;
    DSIPropertyMap& operator=(const DSIPropertyMap&) = delete;

    // Takes ownership of in_value (a null value removes the id); frees the value it replaces.
    void Set(simba_int32 in_key, AttributeData* in_value);
    // The value, or null when the id was never set. The pointer stays valid
    // until the id is set again or the map is cleared.
    AttributeData* Find(simba_int32 in_key) const;
    // The value; where the id was never set, throws the general error with
    // message key in_missingKey and the id as its parameter.
    AttributeData* Get(simba_int32 in_key, const char* in_missingKey) const;
    bool Contains(simba_int32 in_key) const { return Find(in_key) != nullptr; }
    void Clear();

private:
    mutable Simba::Support::CriticalSection m_lock;
    std::map<simba_int32, std::unique_ptr<AttributeData>> m_values;
};

}  // namespace DSI
}  // namespace Simba
