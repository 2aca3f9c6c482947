// ErrorException's constructors (a DiagState or an SQLSTATE text, a component,
// a key, parameters, row and column) and accessors.
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace Support {

ErrorException::ErrorException(DiagState in_state, simba_int32 in_component, const simba_wstring& in_key,
                               simba_int64 in_row, simba_int32 in_column)
    : m_diagState(in_state), m_componentId(in_component), m_messageKey(in_key), m_rowNumber(in_row),
      m_columnNumber(in_column), m_nativeError(0)
{
    // The what() text is built once here, so what(), which is noexcept, only has to return a
    // pointer.
    BuildWhat();
}

ErrorException::ErrorException(DiagState in_state, simba_int32 in_component, const simba_wstring& in_key,
                               const std::vector<simba_wstring>& in_params, simba_int64 in_row, simba_int32 in_column)
    : m_diagState(in_state), m_componentId(in_component), m_messageKey(in_key), m_messageParams(in_params),
      m_rowNumber(in_row), m_columnNumber(in_column), m_nativeError(0)
{
    BuildWhat();
}

ErrorException::ErrorException(const simba_wstring& in_sqlState, simba_int32 in_component, const simba_wstring& in_key,
                               simba_int64 in_row, simba_int32 in_column)
    : m_diagState(DIAG_GENERAL_ERROR), m_sqlStateText(in_sqlState), m_componentId(in_component), m_messageKey(in_key),
      m_rowNumber(in_row), m_columnNumber(in_column), m_nativeError(0)
{
    // The lookup only fills m_diagState. m_sqlStateText is kept, so GetSqlState still reports the
    // given text even when no row matched.
    DiagState s = GetDiagStateForSqlState(in_sqlState.GetAsUTF8());
    if (s >= 0) m_diagState = s;
    BuildWhat();
}

ErrorException::ErrorException(const simba_wstring& in_sqlState, simba_int32 in_component, const simba_wstring& in_key,
                               const std::vector<simba_wstring>& in_params, simba_int64 in_row, simba_int32 in_column)
    : m_diagState(DIAG_GENERAL_ERROR), m_sqlStateText(in_sqlState), m_componentId(in_component), m_messageKey(in_key),
      m_messageParams(in_params), m_rowNumber(in_row), m_columnNumber(in_column), m_nativeError(0)
{
    DiagState s = GetDiagStateForSqlState(in_sqlState.GetAsUTF8());
    if (s >= 0) m_diagState = s;
    BuildWhat();
}

ErrorException::~ErrorException() {}

std::string ErrorException::GetSqlState() const
{
    // An exception built from a DiagState has empty state text and takes the table path below.
    if (HasSqlStateText()) {
        std::string s = m_sqlStateText.GetAsUTF8();
        // A state text must be five characters; anything else is reported as a general error.
        if (s.size() == 5) return s;
        return "HY000";
    }
    return Simba::Support::GetSqlState(m_diagState);
}

// The ODBC 2 form is derived from the ODBC 3 text, so a given "HY009" is reported as "S1009".
std::string ErrorException::GetOdbc2SqlState() const { return MapSqlStateToOdbc2(GetSqlState()); }

// The pointer stays valid only while this exception object lives and is not assigned over.
const char* ErrorException::what() const noexcept { return m_what.c_str(); }

void ErrorException::BuildWhat()
{
    try {
        // m_what is overwritten, not appended to, so each BuildWhat call starts fresh.
        m_what = m_messageKey.GetAsUTF8();
        if (!m_messageParams.empty()) {
            m_what += " (";
            for (size_t i = 0; i < m_messageParams.size(); ++i) {
                if (i) m_what += ", ";
                m_what += m_messageParams[i].GetAsUTF8();
            }
            m_what += ")";
        }
    } catch (...) {
        m_what.clear();
    }
}

InvalidArgumentException::~InvalidArgumentException() {}
InvalidOperationException::~InvalidOperationException() {}

}  // namespace Support
}  // namespace Simba
