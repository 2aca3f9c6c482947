// ErrorException: the exception thrown toward the kit. It carries either a
// DiagState number or an SQLSTATE text given directly, the component id that
// selects the message file, the message key and its parameters, and the row
// and column (-1 for none). The ODBC layer turns it into a diagnostic record:
// the SQLSTATE from the state, the text from the driver's message source
// (LoadMessage(key, component, parameters)) unless a ready text was set.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "Kit/Support/DiagState.h"
#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

// Component ids (each selects a message file).
const simba_int32 ODBC_ERROR = 1;       // the ODBC layer's own messages
const simba_int32 DSI_ERROR = 2;        // the DSI classes' messages
const simba_int32 SUPPORT_ERROR = 3;    // the support classes' messages
const simba_int32 SQLENGINE_ERROR = 4;  // the SQL engine's messages
const simba_int32 DRIVER_ERROR = 101;   // the driver ("ULMessages")
const simba_int32 SETUP_ERROR = 1000;   // the setup ("ConfigErrorMessages.xml")

typedef std::vector<simba_wstring> ErrorParameters;

class ErrorException : public std::exception {
public:
    ErrorException(DiagState in_state, simba_int32 in_component, const simba_wstring& in_key, simba_int64 in_row = -1,
                   simba_int32 in_column = -1);
    ErrorException(DiagState in_state, simba_int32 in_component, const simba_wstring& in_key,
                   const std::vector<simba_wstring>& in_params, simba_int64 in_row = -1, simba_int32 in_column = -1);
    // SQLSTATE given directly ("28000", "08S01", "IM001").
    ErrorException(const simba_wstring& in_sqlState, simba_int32 in_component, const simba_wstring& in_key,
                   simba_int64 in_row = -1, simba_int32 in_column = -1);
    ErrorException(const simba_wstring& in_sqlState, simba_int32 in_component, const simba_wstring& in_key,
                   const std::vector<simba_wstring>& in_params, simba_int64 in_row = -1, simba_int32 in_column = -1);

    ErrorException(const ErrorException&) = default;
    ErrorException& operator=(const ErrorException&) = default;
    virtual ~ErrorException();

    // The DiagState; when the exception was built from an SQLSTATE text it is
    // the state of that text in the kit's table, or DIAG_GENERAL_ERROR.
    DiagState GetDiagState() const { return m_diagState; }
    // True when the SQLSTATE was given as text.
    bool HasSqlStateText() const { return !m_sqlStateText.IsEmpty(); }
    // The ODBC 3 SQLSTATE (the text given, else the state's).
    std::string GetSqlState() const;
    // The ODBC 2 form of GetSqlState.
    std::string GetOdbc2SqlState() const;

    simba_int32 GetComponentId() const { return m_componentId; }
    const simba_wstring& GetMessageKey() const { return m_messageKey; }
    const std::vector<simba_wstring>& GetMessageParams() const { return m_messageParams; }
    simba_int64 GetRowNumber() const { return m_rowNumber; }
    simba_int32 GetColumnNumber() const { return m_columnNumber; }

    // A ready message text, used instead of a message-file lookup (for texts
    // that come from elsewhere, such as a client library failure).
    void SetMessageText(const simba_wstring& in_text) { m_messageText = in_text; }
    bool HasMessageText() const { return !m_messageText.IsNull(); }
    const simba_wstring& GetMessageText() const { return m_messageText; }

    simba_int32 GetNativeErrorCode() const { return m_nativeError; }

    // The key and parameters as narrow text, "key (p1, p2)"; never a message lookup.
    const char* what() const noexcept override;

private:
    void BuildWhat();

    DiagState m_diagState;
    simba_wstring m_sqlStateText;
    simba_int32 m_componentId;
    simba_wstring m_messageKey;
    std::vector<simba_wstring> m_messageParams;
    simba_int64 m_rowNumber;
    simba_int32 m_columnNumber;
    simba_wstring m_messageText;
    simba_int32 m_nativeError;
    std::string m_what;
};

class InvalidArgumentException : public ErrorException {
public:
    using ErrorException::ErrorException;
    ~InvalidArgumentException() override;
};

class InvalidOperationException : public ErrorException {
public:
    using ErrorException::ErrorException;
    ~InvalidOperationException() override;
};

}  // namespace Support
}  // namespace Simba
