// What the generated scanner and parser need of the program: the builder,
// the limits, and the scanner's token helpers.
#pragma once

#include <cstddef>

#include "Parser/PSParseTreeBuilder.h"
#include "Parser/PSParserLimits.h"

namespace Simba {
namespace SQLEngine {

// ASCII case-insensitive equality of a NUL-terminated text and a word.
bool PSTextEqualsIgnoreCase(const char* in_text, const char* in_word);

// Scanner start and teardown (in the generated scanner). A start that fails
// returns a handle without a scanner.
PSScannerHandle PSScannerStart(const char* in_text, std::size_t in_length);
// The same over io_text itself, whose last two of in_size bytes are NULs;
// the scanner's blocks are carved from io_memory (when given), which outlives it.
PSScannerHandle PSScannerStartInPlace(char* io_text, std::size_t in_size, PSScannerMemory* io_memory = nullptr);
void PSScannerStop(PSScannerHandle& io_handle);

[[noreturn]] void PSScannerFatalError(const char* in_message);

// Keyword table and name lists of the scanner.
int LookupKeyword(const char* in_text, std::size_t in_length);
bool IsTextValuedKeyword(int in_token);
const char* LookupSqlTypeName(const char* in_text, std::size_t in_length);
bool IsTsiIntervalName(const char* in_text, std::size_t in_length);

}  // namespace SQLEngine
}  // namespace Simba
