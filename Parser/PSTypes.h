// Enumerations of the parse tree: node classes, node kinds, literal, interval
// and flag types.
#pragma once

#include <cstdint>

namespace Simba {
namespace SQLEngine {

// Which node class a node is.
enum PSDataType {
    PS_DT_NONTERMINAL = 0,
    PS_DT_IDENTIFIER = 1,
    PS_DT_NULL = 2,
    PS_DT_FLAG = 3,
    PS_DT_SCALARORAGGRFN = 4,
    PS_DT_LITERAL = 5,
    PS_DT_PARAMETER = 6,
    PS_DT_INTERVAL_LITERAL = 7,
    PS_DT_INTERVAL_DATATYPE = 8
};

// The kind of an inner node (and the flag kind of a flag node).
enum PSNonTerminalType : std::int32_t {
#define PS_NT_KIND(name, value, sql) PS_NT_##name = value,
#define PS_NT_FLAG_KIND(name, value) PS_NT_##name = value,
#include "Parser/PSNonTerminalTypes.def"
#undef PS_NT_KIND
#undef PS_NT_FLAG_KIND
};

enum PSLiteralType : std::int32_t {
    PS_LITERAL_APPROX_NUM = 0,
    PS_LITERAL_UNUSED = 1,
    PS_LITERAL_CHAR_STR = 2,
    PS_LITERAL_TYPE_NAME = 3,
    PS_LITERAL_DATE = 4,
    PS_LITERAL_DECIMAL = 5,
    PS_LITERAL_GUID = 6,
    PS_LITERAL_TIME = 7,
    PS_LITERAL_TIMESTAMP = 8,
    PS_LITERAL_USINT = 9,
    PS_LITERAL_INTERVAL_YEAR = 10,
    PS_LITERAL_INTERVAL_YEAR_TO_MONTH = 11,
    PS_LITERAL_INTERVAL_MONTH = 12,
    PS_LITERAL_INTERVAL_DAY = 13,
    PS_LITERAL_INTERVAL_DAY_TO_HOUR = 14,
    PS_LITERAL_INTERVAL_DAY_TO_MINUTE = 15,
    PS_LITERAL_INTERVAL_DAY_TO_SECOND = 16,
    PS_LITERAL_INTERVAL_HOUR = 17,
    PS_LITERAL_INTERVAL_HOUR_TO_MINUTE = 18,
    PS_LITERAL_INTERVAL_HOUR_TO_SECOND = 19,
    PS_LITERAL_INTERVAL_MINUTE = 20,
    PS_LITERAL_INTERVAL_MINUTE_TO_SECOND = 21,
    PS_LITERAL_INTERVAL_SECOND = 22,
    PS_LITERAL_NULL = 23
};

enum PSIntervalType : std::int32_t {
    PS_INTERVAL_YEAR = 0,
    PS_INTERVAL_YEAR_TO_MONTH = 1,
    PS_INTERVAL_MONTH = 2,
    PS_INTERVAL_DAY = 3,
    PS_INTERVAL_DAY_TO_HOUR = 4,
    PS_INTERVAL_DAY_TO_MINUTE = 5,
    PS_INTERVAL_DAY_TO_SECOND = 6,
    PS_INTERVAL_HOUR = 7,
    PS_INTERVAL_HOUR_TO_MINUTE = 8,
    PS_INTERVAL_HOUR_TO_SECOND = 9,
    PS_INTERVAL_MINUTE = 10,
    PS_INTERVAL_MINUTE_TO_SECOND = 11,
    PS_INTERVAL_SECOND = 12
};

enum PSFlagType : std::int32_t {
    PS_FLAG_ALL = 0,
    PS_FLAG_ALL_PRIVILEGES = 1,
    PS_FLAG_AND = 2,
    PS_FLAG_ANY = 3,
    PS_FLAG_AS = 4,
    PS_FLAG_ASC = 5,
    PS_FLAG_CASCADE = 6,
    PS_FLAG_DEFAULT = 7,
    PS_FLAG_DELETE = 8,
    PS_FLAG_DESC = 9,
    PS_FLAG_DISTINCT = 10,
    PS_FLAG_IS = 11,
    PS_FLAG_NOT = 12,
    PS_FLAG_NOT_NULL = 13,
    PS_FLAG_NULL = 14,
    PS_FLAG_OR = 15,
    PS_FLAG_UNUSED_16 = 16,
    PS_FLAG_PRIMARY_KEY = 17,
    PS_FLAG_RETURN_VALUE = 18,
    PS_FLAG_PUBLIC = 19,
    PS_FLAG_RESTRICT = 20,
    PS_FLAG_SELECT = 21,
    PS_FLAG_UNUSED_22 = 22,
    PS_FLAG_STAR = 23,
    PS_FLAG_UNIQUE = 24,
    PS_FLAG_USAGE = 25,
    PS_FLAG_USER = 26
};

}  // namespace SQLEngine
}  // namespace Simba
