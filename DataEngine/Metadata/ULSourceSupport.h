#pragma once
// Pieces shared by the driver's catalog sources.
#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace RurevEduve {

// A source's failure: "HY000" of the driver with the message key.
inline Simba::Support::ErrorException SourceError(const char* key)
{
    return Simba::Support::ErrorException(Simba::Support::DIAG_STMT_COMPLETION_UNKNOWN, Simba::Support::DRIVER_ERROR,
                                          Simba::Support::simba_wstring(key));
}

// True for the types that have a numeric radix.
inline bool HasNumericRadix(Simba::Support::simba_int16 type)
{
    using Simba::Support::DSITypeUtilities;
    return DSITypeUtilities::IsApproximateNumericType(type) || DSITypeUtilities::IsExactNumericType(type) ||
           DSITypeUtilities::IsIntegerType(type);
}

}  // namespace RurevEduve
}  // namespace Simba
