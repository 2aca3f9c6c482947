// SQL-engine exceptions and the SQL-engine error table.
#pragma once

#include <vector>

#include "Kit/Support/ErrorException.h"
#include "Kit/Support/simba_wstring.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_int32;
using Simba::Support::simba_int64;
using Simba::Support::simba_wstring;

using Simba::Support::SQLENGINE_ERROR;  // 4: the SQL engine's messages
using Simba::Support::SUPPORT_ERROR;    // 3: the support classes' messages

// Diagnostic states used by the SQL engine.
const simba_int32 SE_DIAG_SYNTAX_ERROR_OR_ACCESS_VIOLATION = 55;   // 42000
const simba_int32 SE_DIAG_GENERAL_ERROR = 63;                      // HY000
const simba_int32 SE_DIAG_MEMORY_ALLOCATION_ERROR = 64;            // HY001
const simba_int32 SE_DIAG_OPTIONAL_FEATURE_NOT_IMPLEMENTED = 101;  // HYC00

enum SEErrorId : simba_int32 {
#define SE_ERROR(id, state, key) SE_ERR_##key = id,
#include "Parser/SEErrors.def"
#undef SE_ERROR
};

const simba_int32 SE_ERROR_COUNT = 138;

struct SEErrorTableEntry {
    simba_int32 id;
    simba_int32 diagState;
    const char* key;
};

// The table entry of an id (entry i describes id i).
const SEErrorTableEntry& GetSEErrorTableEntry(SEErrorId in_id);

class SEErrorDescriptor {
public:
    explicit SEErrorDescriptor(SEErrorId in_id);
    SEErrorDescriptor(SEErrorId in_id, simba_int64 in_row, simba_int32 in_column);

    void SetErrorId(SEErrorId in_id);

    simba_int32 GetDiagState() const { return m_diagState; }
    simba_int64 GetRow() const { return m_row; }
    simba_int32 GetColumn() const { return m_column; }
    const simba_wstring& GetMessageKey() const { return m_key; }

private:
    simba_int32 m_diagState;
    simba_int64 m_row;
    simba_int32 m_column;
    simba_wstring m_key;
};

// The error record of one parse; copied into every parser exception.
struct PSParserErrorInfo {
    bool failed = false;
    simba_wstring message;         // the parser's message, e.g. "syntax error"
    simba_int32 errorColumn = -1;  // -1 when no column is recorded

    PSParserErrorInfo() { message.Clear(); }  // empty, not null
};

class SESqlEngineException : public Simba::Support::ErrorException {
public:
    SESqlEngineException(simba_int32 in_diagState, const simba_wstring& in_key, simba_int64 in_row = -1,
                         simba_int32 in_column = -1);
    virtual ~SESqlEngineException();

protected:
    SESqlEngineException(simba_int32 in_diagState, const simba_wstring& in_key,
                         const std::vector<simba_wstring>& in_parameters, simba_int64 in_row, simba_int32 in_column);
};

class SESqlErrorException : public SESqlEngineException {
public:
    explicit SESqlErrorException(const SEErrorDescriptor& in_descriptor);
    SESqlErrorException(const SEErrorDescriptor& in_descriptor, const std::vector<simba_wstring>& in_parameters);
    virtual ~SESqlErrorException();
};

class SEInvalidParseTreeException : public SESqlEngineException {
public:
    explicit SEInvalidParseTreeException(const std::vector<simba_wstring>& in_parameters);
    virtual ~SEInvalidParseTreeException();
};

class PSParserException : public SESqlEngineException {
public:
    // Without parameters: diagnostic state 63; with parameters: 55.
    PSParserException(const PSParserErrorInfo& in_info, const simba_wstring& in_key);
    PSParserException(const PSParserErrorInfo& in_info, const simba_wstring& in_key,
                      const std::vector<simba_wstring>& in_parameters);
    virtual ~PSParserException();

    const PSParserErrorInfo& GetErrorInfo() const { return m_info; }

private:
    PSParserErrorInfo m_info;
};

class PSParserLogicException : public SESqlEngineException {
public:
    explicit PSParserLogicException(const simba_wstring& in_key);
    virtual ~PSParserLogicException();
};

class SEInvalidArgumentException : public Simba::Support::InvalidArgumentException {
public:
    explicit SEInvalidArgumentException(const std::vector<simba_wstring>& in_parameters);
    virtual ~SEInvalidArgumentException();
};

class SEInvalidOperationException : public Simba::Support::InvalidOperationException {
public:
    explicit SEInvalidOperationException(const std::vector<simba_wstring>& in_parameters);
    virtual ~SEInvalidOperationException();
};

// Raise helpers: an SESqlErrorException of a table id, optionally with parameters.
[[noreturn]] void ThrowSqlError(SEErrorId in_id);
[[noreturn]] void ThrowSqlError(SEErrorId in_id, const std::vector<simba_wstring>& in_parameters);
// SEInvalidArgumentException with [source, line].
[[noreturn]] void ThrowInvalidArgument(const char* in_source, simba_int32 in_line);
// SEInvalidOperationException with [operation, source, line].
[[noreturn]] void ThrowInvalidOperation(const char* in_operation, const char* in_source, simba_int32 in_line);

}  // namespace SQLEngine
}  // namespace Simba
