// SQLGetInfo: the information types, their kinds, the property id that
// answers each one (when the driver or connection holds it) and the kit's
// default otherwise.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Simba {
namespace ODBC {

struct InfoValue {
    enum Kind { Str, U16, U32, Len } kind = Str;
    std::string s;
    uint64_t n = 0;
};

struct InfoEntry {
    SQLUSMALLINT infoType;
    InfoValue::Kind kind;
    int propertyId;       // -1: none
    bool driverProperty;  // true: a driver property, else a connection property
    const char* text;     // default for strings
    uint64_t number;      // default for numbers
};

// The entry for an information type, or null when the type is unknown.
const InfoEntry* FindInfo(SQLUSMALLINT infoType);
// Every information type of the table, in its order.
std::vector<SQLUSMALLINT> InfoTypes();

// Every SQL_API id the layer implements (from Functions.def).
bool IsFunctionImplemented(SQLUSMALLINT id);
void FunctionBitmap(SQLUSMALLINT* bitmap /* SQL_API_ODBC3_ALL_FUNCTIONS_SIZE */);
void FunctionList(SQLUSMALLINT* list /* 100 entries, ODBC 2 ids */);

}  // namespace ODBC
}  // namespace Simba
