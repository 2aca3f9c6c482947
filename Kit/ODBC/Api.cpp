// String arguments and results of the entry points.
#include "Kit/ODBC/Api.h"

#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Handle.h"
#include "Kit/ODBC/Text.h"

#include <cstdio>

namespace Simba {
namespace ODBC {

void RequireUtf8(const std::string& text, const std::string& what, bool showWhere)
{
    size_t bad = 0;
    if (IsValidUtf8(text.data(), text.size(), bad)) return;
    char where[64] = "";
    if (showWhere)
        std::snprintf(where, sizeof where, " (byte 0x%02X at offset %zu)", static_cast<unsigned char>(text[bad]), bad);
    Throw(DIAG_INVALID_CHAR_VAL_FOR_CAST, what + " is not valid UTF-8" + where +
                                              "; it was not used. The narrow functions take UTF-8 text whatever the "
                                              "locale; use the wide (W) function for text in another code set");
}

std::string StrArg::Raw() const
{
    bool ok = true;
    std::string s = wide ? ArgStringW(static_cast<const SQLWCHAR*>(p), len, ok)
                         : ArgString(static_cast<const SQLCHAR*>(p), len, ok);
    if (!ok) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
    return s;
}

std::string StrArg::Get(const char* name, bool secret) const
{
    std::string s = Raw();
    // Wide text arrives as UTF-8 already.
    if (!wide) RequireUtf8(s, std::string("The argument ") + name, !secret);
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
