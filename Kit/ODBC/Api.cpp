// String arguments and results of the entry points.
#include "Kit/ODBC/Api.h"

#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Handle.h"
#include "Kit/ODBC/Text.h"

namespace Simba {
namespace ODBC {

std::string StrArg::Get() const
{
    bool ok = true;
    std::string s = wide ? ArgStringW(static_cast<const SQLWCHAR*>(p), len, ok)
                         : ArgString(static_cast<const SQLCHAR*>(p), len, ok);
    if (!ok) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
    std::string error;
    if (!wide && !NarrowToUtf8(s, error)) Throw(DIAG_INVALID_CHAR_VAL_FOR_CAST, error);
    return s;
}

bool StrArg::HasNul() const
{
    if (!p || len == SQL_NTS) return false;
    return wide ? HasEmbeddedNulW(static_cast<const SQLWCHAR*>(p), len)
                : HasEmbeddedNul(static_cast<const SQLCHAR*>(p), len);
}

SQLLEN PutString(Handle& h, const std::string& s, const OutStr& out)
{
    SQLLEN unit = out.wide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    SQLLEN capBytes = out.capInChars ? out.cap * unit : out.cap;
    SQLLEN total = 0;
    bool truncated = AppBuffer::String(s, out.wide, out.buf, capBytes, &total);
    if (truncated) h.AddDiag(DIAG_STR_RIGHT_TRUNC_WARNING);
    return out.capInChars ? total / unit : total;
}

}  // namespace ODBC
}  // namespace Simba
