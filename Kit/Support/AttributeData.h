// AttributeData: one typed property value (driver, connection or statement
// property). Whoever a value is handed to with SetProperty owns it.
#pragma once

#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

enum AttributeType {
    ATTR_WSTRING = 0,
    ATTR_INT16 = 1,
    ATTR_UINT16 = 2,
    ATTR_INT32 = 3,
    ATTR_UINT32 = 4,
    ATTR_INT64 = 5,
    ATTR_UINT64 = 6,
    ATTR_POINTER = 7
};

class AttributeData {
public:
    static AttributeData* MakeNewWStringAttributeData(const simba_wstring& in_value);
    static AttributeData* MakeNewInt16AttributeData(simba_int16 in_value);
    static AttributeData* MakeNewUInt16AttributeData(simba_uint16 in_value);
    static AttributeData* MakeNewInt32AttributeData(simba_int32 in_value);
    static AttributeData* MakeNewUInt32AttributeData(simba_uint32 in_value);
    static AttributeData* MakeNewUInt64AttributeData(simba_uint64 in_value);

    explicit AttributeData(AttributeType in_type = ATTR_UINT32);
    AttributeData(const AttributeData&) = default;
    AttributeData& operator=(const AttributeData&) = default;
    ~AttributeData() = default;

    AttributeData* Clone() const { return new AttributeData(*this); }
    AttributeType GetAttributeType() const { return m_type; }

    // Getters convert between the kinds: a number asked for as a string is its
    // decimal text; a string asked for as a number is parsed (0 when not a
    // number); a number asked for as a narrower kind is cast.
    simba_wstring GetWStringValue() const;
    simba_int16 GetInt16Value() const { return static_cast<simba_int16>(AsInt64()); }
    simba_uint16 GetUInt16Value() const { return static_cast<simba_uint16>(AsInt64()); }
    simba_int32 GetInt32Value() const { return static_cast<simba_int32>(AsInt64()); }
    simba_uint32 GetUInt32Value() const { return static_cast<simba_uint32>(AsInt64()); }
    simba_int64 GetInt64Value() const { return AsInt64(); }
    simba_uint64 GetUInt64Value() const { return static_cast<simba_uint64>(AsInt64()); }

    // Setters change the kind to the one set.
    void SetWStringValue(const simba_wstring& in_value);

private:
    static AttributeData* MakeNumber(AttributeType in_type, simba_int64 in_value);
    void SetNumber(AttributeType in_type, simba_int64 in_value);
    simba_int64 AsInt64() const;

    AttributeType m_type;
    simba_int64 m_number;  // every numeric kind, stored widened
    simba_wstring m_string;
};

}  // namespace Support
}  // namespace Simba
