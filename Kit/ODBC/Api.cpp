// String arguments and results of the entry points.
#include "Kit/ODBC/Api.h"

#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Handle.h"
#include "Kit/ODBC/Text.h"

#include <cstdio>

namespace Simba {
namespace ODBC {

namespace {

// Closes every 22018 message raised here, telling the application that the rejected text had no
// effect.
const char* const kNotUsed = "; it was not used";

}  // namespace

// Returns when IsValidUtf8 accepts the text; otherwise bad is the offset it reports, giving for
// example " (byte 0xFF at offset 3)" when showWhere is set.
void RequireUtf8(const std::string& text, const std::string& what, bool showWhere)
{
    size_t bad = 0;
    if (IsValidUtf8(text.data(), text.size(), bad)) return;
    char where[64] = "";
    if (showWhere)
        std::snprintf(where, sizeof where, " (byte 0x%02X at offset %zu)", static_cast<unsigned char>(text[bad]), bad);
    Throw(DIAG_INVALID_CHAR_VAL_FOR_CAST, what + " is not valid UTF-8" + where + kNotUsed +
                                              ". The narrow functions take UTF-8 text whatever the "
                                              "locale; use the wide (W) function for text in another code set");
}

// Wide text comes from Raw, which keeps a lone surrogate as non-UTF-8 bytes, so any UTF-8 failure
// means a lone surrogate; narrow text gets the plain UTF-8 check with no place.
void RequireWellFormed(const std::string& text, const std::string& what, bool wide)
{
    size_t bad = 0;
    if (!wide) return RequireUtf8(text, what, false);
    if (!IsValidUtf8(text.data(), text.size(), bad))
        Throw(DIAG_INVALID_CHAR_VAL_FOR_CAST,
              what + " is not valid UTF-16: it holds a surrogate without its other half" + kNotUsed);
}

// lone starts as npos and only the wide conversion can set it to a lone surrogate's unit index; a
// false ok means an invalid length and raises HY090.
std::string StrArg::Text(size_t& lone) const
{
    bool ok = true;
    lone = std::string::npos;
    std::string s = wide ? ArgStringW(static_cast<const SQLWCHAR*>(p), len, ok, lone)
                         : ArgString(static_cast<const SQLCHAR*>(p), len, ok);
    if (!ok) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
    return s;
}

std::string StrArg::Raw() const
{
    size_t lone;
    return Text(lone);
}

std::string StrArg::Get(const char* name, bool secret) const
{
    size_t lone;
    std::string s = Text(lone);
    if (!wide) {
        RequireUtf8(s, std::string("The argument ") + name, !secret);
    } else if (lone != std::string::npos) {
        // lone indexes the caller's UTF-16 units, so the unit is read from p and the offset counts
        // units, not bytes of s.
        const SQLWCHAR unit = static_cast<const SQLWCHAR*>(p)[lone];
        char where[80] = "";
        if (!secret) std::snprintf(where, sizeof where, " (0x%04X at offset %zu)", unit, lone);
        Throw(DIAG_INVALID_CHAR_VAL_FOR_CAST, std::string("The argument ") + name +
                                                  " is not valid UTF-16: it holds a surrogate without its other half" +
                                                  where + kNotUsed);
    }
    return s;
}

bool StrArg::HasNul() const
{
    // A null pointer or an SQL_NTS length cannot hold a NUL inside its length.
    if (!p || len == SQL_NTS) return false;
    return wide ? HasEmbeddedNulW(static_cast<const SQLWCHAR*>(p), len)
                : HasEmbeddedNul(static_cast<const SQLCHAR*>(p), len);
}

SQLLEN PutString(Handle& h, const std::string& s, const OutStr& out)
{
    SQLLEN unit = out.wide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    // With a 2-byte SQLWCHAR, a wide buffer of 10 characters gives capBytes 20, and a total of 30
    // bytes is reported as 15 characters.
    SQLLEN capBytes = out.capInChars ? out.cap * unit : out.cap;
    SQLLEN total = 0;
    bool truncated = AppBuffer::String(s, out.wide, out.buf, capBytes, &total);
    if (truncated) h.AddDiag(DIAG_STR_RIGHT_TRUNC_WARNING);
    return out.capInChars ? total / unit : total;
}

}  // namespace ODBC
}  // namespace Simba
