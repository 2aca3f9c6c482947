// The SQL engine's error table (id, state and key of each error) and the
// exceptions built from it.
#include "Parser/SEErrors.h"

namespace Simba {
namespace SQLEngine {

namespace {

// Each SE_ERROR line of SEErrors.def becomes one entry, and the key is the stringized macro
// argument. For example, SE_ERROR(5, 63, Foo) gives {5, 63, "Foo"}. The header builds its enum
// from the same file. The lookup uses the id as the index, so the file must list ids 0, 1, 2 and
// so on in order.
const SEErrorTableEntry SE_ERROR_TABLE[] = {
#define SE_ERROR(id, state, key) {id, state, #key},
#include "Parser/SEErrors.def"
#undef SE_ERROR
};

static_assert(sizeof(SE_ERROR_TABLE) / sizeof(SE_ERROR_TABLE[0]) == SE_ERROR_COUNT, "one table entry per error id");

// This one empty vector is shared by every exception raised without parameters.
const std::vector<simba_wstring> NO_PARAMETERS;

}  // namespace

// in_id must lie in 0 to SE_ERROR_COUNT - 1, because it is used directly as the array index.
const SEErrorTableEntry& GetSEErrorTableEntry(SEErrorId in_id) { return SE_ERROR_TABLE[in_id]; }

// A row and column of -1 mean that no position is recorded.
SEErrorDescriptor::SEErrorDescriptor(SEErrorId in_id) : SEErrorDescriptor(in_id, -1, -1) {}

SEErrorDescriptor::SEErrorDescriptor(SEErrorId in_id, simba_int64 in_row, simba_int32 in_column)
    : m_diagState(0), m_row(in_row), m_column(in_column)
{
    // The diagnostic state and message key come only from the table, so a descriptor can be
    // re-pointed to another error with SetErrorId.
    SetErrorId(in_id);
}

void SEErrorDescriptor::SetErrorId(SEErrorId in_id)
{
    const SEErrorTableEntry& entry = GetSEErrorTableEntry(in_id);
    m_diagState = entry.diagState;
    // The table's narrow key is widened into the descriptor's own string.
    m_key = simba_wstring(entry.key);
}

// Every SQL-engine exception carries the SQLENGINE_ERROR message category.
SESqlEngineException::SESqlEngineException(simba_int32 in_diagState, const simba_wstring& in_key, simba_int64 in_row,
                                           simba_int32 in_column)
    : ErrorException(in_diagState, SQLENGINE_ERROR, in_key, in_row, in_column)
{}

SESqlEngineException::SESqlEngineException(simba_int32 in_diagState, const simba_wstring& in_key,
                                           const std::vector<simba_wstring>& in_parameters, simba_int64 in_row,
                                           simba_int32 in_column)
    : ErrorException(in_diagState, SQLENGINE_ERROR, in_key, in_parameters, in_row, in_column)
{}

SESqlEngineException::~SESqlEngineException() {}

// The descriptor's state, key, row and column are copied, with no message parameters.
SESqlErrorException::SESqlErrorException(const SEErrorDescriptor& in_descriptor)
    : SESqlEngineException(in_descriptor.GetDiagState(), in_descriptor.GetMessageKey(), NO_PARAMETERS,
                           in_descriptor.GetRow(), in_descriptor.GetColumn())
{}

SESqlErrorException::SESqlErrorException(const SEErrorDescriptor& in_descriptor,
                                         const std::vector<simba_wstring>& in_parameters)
    : SESqlEngineException(in_descriptor.GetDiagState(), in_descriptor.GetMessageKey(), in_parameters,
                           in_descriptor.GetRow(), in_descriptor.GetColumn())
{}

SESqlErrorException::~SESqlErrorException() {}

// This is always a general error (HY000) with the key "InvalidParseTree" and no position.
SEInvalidParseTreeException::SEInvalidParseTreeException(const std::vector<simba_wstring>& in_parameters)
    : SESqlEngineException(SE_DIAG_GENERAL_ERROR, simba_wstring("InvalidParseTree"), in_parameters, -1, -1)
{}

SEInvalidParseTreeException::~SEInvalidParseTreeException() {}

// m_info is copied, so the parse's failure flag, message and column go with the exception after
// the parse state is gone.
PSParserException::PSParserException(const PSParserErrorInfo& in_info, const simba_wstring& in_key)
    : SESqlEngineException(SE_DIAG_GENERAL_ERROR, in_key, NO_PARAMETERS, -1, -1), m_info(in_info)
{}

PSParserException::PSParserException(const PSParserErrorInfo& in_info, const simba_wstring& in_key,
                                     const std::vector<simba_wstring>& in_parameters)
    : SESqlEngineException(SE_DIAG_SYNTAX_ERROR_OR_ACCESS_VIOLATION, in_key, in_parameters, -1, -1), m_info(in_info)
{}

PSParserException::~PSParserException() {}

PSParserLogicException::PSParserLogicException(const simba_wstring& in_key)
    : SESqlEngineException(SE_DIAG_GENERAL_ERROR, in_key, NO_PARAMETERS, -1, -1)
{}

PSParserLogicException::~PSParserLogicException() {}

// Unlike the SQL-engine exceptions, this one uses the SUPPORT_ERROR category and the key
// "InvalidArgument".
SEInvalidArgumentException::SEInvalidArgumentException(const std::vector<simba_wstring>& in_parameters)
    : InvalidArgumentException(SE_DIAG_GENERAL_ERROR, SUPPORT_ERROR, simba_wstring("InvalidArgument"), in_parameters)
{}

SEInvalidArgumentException::~SEInvalidArgumentException() {}

SEInvalidOperationException::SEInvalidOperationException(const std::vector<simba_wstring>& in_parameters)
    : InvalidOperationException(SE_DIAG_GENERAL_ERROR, SUPPORT_ERROR, simba_wstring("InvalidOperation"), in_parameters)
{}

SEInvalidOperationException::~SEInvalidOperationException() {}

// The descriptor has no position, so the exception reports row and column -1.
void ThrowSqlError(SEErrorId in_id)
{
    SEErrorDescriptor descriptor(in_id);
    throw SESqlErrorException(descriptor);
}

void ThrowSqlError(SEErrorId in_id, const std::vector<simba_wstring>& in_parameters)
{
    SEErrorDescriptor descriptor(in_id);
    throw SESqlErrorException(descriptor, in_parameters);
}

// The line number becomes text. For example, ("Foo.cpp", 42) gives the parameters ["Foo.cpp",
// "42"].
void ThrowInvalidArgument(const char* in_source, simba_int32 in_line)
{
    throw SEInvalidArgumentException({simba_wstring(in_source), simba_wstring::IntToString(in_line)});
}

void ThrowInvalidOperation(const char* in_operation, const char* in_source, simba_int32 in_line)
{
    throw SEInvalidOperationException(
        {simba_wstring(in_operation), simba_wstring(in_source), simba_wstring::IntToString(in_line)});
}

}  // namespace SQLEngine
}  // namespace Simba
