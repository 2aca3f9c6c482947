// The token actions of the scanner: values, limit checks and token codes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Parser/PSGrammarSupport.h"
#include "Parser/PSSqlParser.hpp"

namespace Simba {
namespace SQLEngine {

// One token as the scanner returned it.
struct PSScannedToken {
    int code = 0;
    bool hasValue = false;
    std::string value;
    int lastColumn = 0;
};

// Scans a whole text into tokens (for diagnostics and tests); raises what the scanner raises.
std::vector<PSScannedToken> PSScanTokens(PSParserLimits& in_limits, const simba_wstring& in_text);

// Moves the location over a token of in_length bytes (columns stop at INT_MAX).
inline void PSStepLocation(PSLocation* io_location, std::size_t in_length)
{
    const long long limit = 0x7FFFFFFF;
    const long long last = io_location->last_column;
    io_location->first_column = static_cast<int>(last < limit ? last + 1 : limit);
    const long long next = last + static_cast<long long>(in_length);
    io_location->last_column = static_cast<int>(next < limit ? next : limit);
}

// T_USINT_LIT or T_DECNUM_LIT for a run of digits.
int PSIntegerToken(const char* in_text, std::size_t in_length);

int PSScanCharLiteral(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
                      PSParserLimits* in_limits);
int PSScanTsiName(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
                  PSParserLimits* in_limits);
int PSScanTypeName(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParserLimits* in_limits);
int PSScanNumber(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
                 int in_token);
int PSScanQuotedIdentifier(const char* in_text, std::size_t in_length, char in_open, YYSTYPE* out_value,
                           PSParseTreeBuilder* in_builder, PSParserLimits* in_limits);
int PSScanWord(const char* in_text, std::size_t in_length, YYSTYPE* out_value, PSParseTreeBuilder* in_builder,
               PSParserLimits* in_limits);

// Collapse doubled delimiters of quoted identifiers into io_text (NUL-terminated); return the new length.
std::size_t UnescapeBackquotes(char* io_text, std::size_t in_length);
std::size_t UnescapeDoubleQuotes(char* io_text, std::size_t in_length);
std::size_t UnescapeBrackets(char* io_text, std::size_t in_length);

}  // namespace SQLEngine
}  // namespace Simba
