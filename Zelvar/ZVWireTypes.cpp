// kWireTypes: the SQL type, cell kind, reader and row-set check of each wire
// column type the driver reads.
#include "Zelvar/ZVWireTypes.h"

#include <sqlext.h>

#include <string>
#include <vector>

#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"
#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "Zelvar/ZVTimestamp.h"

namespace Simba {
namespace RurevEduve {

using ZelvarData::VersionCheckResult;
using ZelvarDataMessage::Column;
using namespace Simba::Support;

namespace {

// Throws a driver error carrying the diagnostic state, the message key and, only when param is
// non-empty, that one text as its parameter; it never returns, so callers need not set a result
// after it.
[[noreturn]] void Refuse(DiagState state, const char* key, const std::string& param = std::string())
{
    std::vector<simba_wstring> params;
    if (!param.empty()) params.push_back(simba_wstring::FromUTF8(param));
    throw ErrorException(state, DRIVER_ERROR, simba_wstring(key), params);
}

void ReadInt64(const Column& c, int r, VersionCheckResult, DSI::DSICell& out) { out.i = c.value64(r); }
void ReadInt32(const Column& c, int r, VersionCheckResult, DSI::DSICell& out) { out.i = c.value32(r); }
// SMALLINT values travel in the 32-bit list; the cast keeps the low 16 bits as a signed value, so
// 70000 would read as 4464.
void ReadInt16(const Column& c, int r, VersionCheckResult, DSI::DSICell& out)
{
    out.i = static_cast<int16_t>(c.value32(r));
}
void ReadFloat(const Column& c, int r, VersionCheckResult, DSI::DSICell& out) { out.d = c.valuefloat(r); }
void ReadDouble(const Column& c, int r, VersionCheckResult, DSI::DSICell& out) { out.d = c.valuedouble(r); }
void ReadText(const Column& c, int r, VersionCheckResult, DSI::DSICell& out)
{
    // Left in the reply, which stays while the row is current.
    // The field's own iterator, inline: the indexed accessor is a call into the library.
    const std::string& text = c.valuestring().begin()[r];
    out.s = text.data();
    out.n = text.size();
}
void ReadTimestamp(const Column& c, int r, VersionCheckResult level, DSI::DSICell& out)
{
    ZVTimestampFields f;
    const char* error = nullptr;
    bool ok;
    // The server's release level picks the encoding. Any level other than these two throws before
    // `ok` is read, so it is never used unset.
    if (level == VersionCheckResult::SameOrNewer)
        ok = DecodeJulianMicros(c.value64(r), f, error);
    else if (level == VersionCheckResult::Older)
        ok = DecodeEpochSecondsMicros(c.value64(r), f, error);
    else
        Refuse(DIAG_GENERAL_ERROR, "TimestampEncodingUnknown");
    // The decoder's text, such as kTimestampYearRange, becomes the message parameter of a 22008
    // error.
    if (!ok) Refuse(DIAG_DATETIME_FIELD_OVERFLOW, "TimestampOutOfRange", error);
    // fraction is already in nanoseconds, the unit the ODBC timestamp struct takes.
    out.ts = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(f.year),
                                  static_cast<SQLUSMALLINT>(f.month),
                                  static_cast<SQLUSMALLINT>(f.day),
                                  static_cast<SQLUSMALLINT>(f.hour),
                                  static_cast<SQLUSMALLINT>(f.minute),
                                  static_cast<SQLUSMALLINT>(f.second),
                                  f.fraction};
}
// The reader of kUnknown: any cell of a column whose wire type has no entry throws here.
void ReadNothing(const Column&, int, VersionCheckResult, DSI::DSICell&)
{
    Refuse(DIAG_STMT_COMPLETION_UNKNOWN, "SQLtypeIsntSupport");
}

// Each check compares the length of the one value list its reader indexes with the row count.
// SMALLINT shares Has32 with INTEGER, and TIMESTAMP shares Has64 with BIGINT.
bool Has64(const Column& c, int n) { return c.value64_size() >= n; }
bool Has32(const Column& c, int n) { return c.value32_size() >= n; }
bool HasFloat(const Column& c, int n) { return c.valuefloat_size() >= n; }
bool HasDouble(const Column& c, int n) { return c.valuedouble_size() >= n; }
bool HasText(const Column& c, int n) { return c.valuestring_size() >= n; }
bool HasAny(const Column&, int) { return true; }  // not readable anyway: the reader refuses the type

using K = ZVCellKind;
// Searched in this order and the first match wins, so a repeated wireType further down would never
// be found. CHAR and VARCHAR both describe as SQL_VARCHAR.
const ZVWireType kWireTypes[] = {
    {ZelvarDataMessage::BIGINT, SQL_BIGINT, K::Integer, ReadInt64, Has64},
    {ZelvarDataMessage::CHAR, SQL_VARCHAR, K::Text, ReadText, HasText},
    {ZelvarDataMessage::DOUBLE, SQL_DOUBLE, K::Real, ReadDouble, HasDouble},
    {ZelvarDataMessage::INTEGER, SQL_INTEGER, K::Integer, ReadInt32, Has32},
    {ZelvarDataMessage::REAL, SQL_REAL, K::Real, ReadFloat, HasFloat},
    {ZelvarDataMessage::SMALLINT, SQL_SMALLINT, K::Integer, ReadInt16, Has32},
    {ZelvarDataMessage::TIMESTAMP, SQL_TIMESTAMP, K::Timestamp, ReadTimestamp, Has64},
    {ZelvarDataMessage::VARCHAR, SQL_VARCHAR, K::Text, ReadText, HasText},
};
// Handed out for every wire type the table lacks, NONE included: SQL type 0, a reader that throws
// and a row check that passes.
const ZVWireType kUnknown = {ZelvarDataMessage::NONE, 0, K::None, ReadNothing, HasAny};

}  // namespace

// A linear scan that never fails. The returned entry has static lifetime, so pointers kept in a
// ZVWireTypeList stay valid.
const ZVWireType& WireTypeOf(int wireType)
{
    for (const ZVWireType& t : kWireTypes)
        if (t.wireType == wireType) return t;
    return kUnknown;
}

// kUnknown is not in the table, so NONE never appears in this list.
std::vector<int> ReadableWireTypes()
{
    std::vector<int> types;
    for (const ZVWireType& t : kWireTypes) types.push_back(t.wireType);
    return types;
}

}  // namespace RurevEduve
}  // namespace Simba
