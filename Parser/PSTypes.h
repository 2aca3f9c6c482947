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

// clang-format off
// Child positions of inner nodes, per kind: the grammar builds each node with
// its children in this order, an absent optional part as a null node.

// Operators of two operands: AND, OR, the comparisons (also inside a
// QUANTIFIED_COMPARISON_PREDICATE, where the right operand is the subquery)
// and the arithmetic and concatenation signs.
enum PSBinaryOperatorChild : std::uint32_t {
    PS_BINARY_LEFT  = 0,
    PS_BINARY_RIGHT = 1
};

// NOT, UNARY_MINUS_SIGN and UNARY_PLUS_SIGN.
enum PSUnaryOperatorChild : std::uint32_t {
    PS_UNARY_OPERAND = 0
};

// CROSS_JOIN has the first two; INNER_JOIN, LEFT_OUTER_JOIN, OUTER_JOIN and
// FULL_OUTER_JOIN have all three.
enum PSJoinChild : std::uint32_t {
    PS_JOIN_LEFT      = 0,
    PS_JOIN_RIGHT     = 1,
    PS_JOIN_CONDITION = 2
};

// OUTER_JOIN_VT: the join inside the escape.
enum PSOuterJoinEscapeChild : std::uint32_t {
    PS_OUTER_JOIN_VT_JOIN = 0
};

// SELECT_STATEMENT.
enum PSSelectStatementChild : std::uint32_t {
    PS_SELECT_STATEMENT_QUANTIFIER  = 0,
    PS_SELECT_STATEMENT_LIMIT       = 1,
    PS_SELECT_STATEMENT_SELECT_LIST = 2,
    PS_SELECT_STATEMENT_FROM        = 3,
    PS_SELECT_STATEMENT_WHERE       = 4,
    PS_SELECT_STATEMENT_GROUP_BY    = 5,
    PS_SELECT_STATEMENT_HAVING      = 6
};

// TOP_LEVEL_SELECT_STATEMENT and SORTED_SELECT_STATEMENT.
enum PSSortedSelectChild : std::uint32_t {
    PS_SORTED_SELECT_SELECT   = 0,
    PS_SORTED_SELECT_ORDER_BY = 1
};

// SELECT_LIMIT: the row count and the PERCENT flag (or null).
enum PSSelectLimitChild : std::uint32_t {
    PS_SELECT_LIMIT_VALUE   = 0,
    PS_SELECT_LIMIT_PERCENT = 1
};

// LIMIT, as the grammar reads it before it moves into the select: the value
// at the place it has in SELECT_LIMIT.
enum PSLimitChild : std::uint32_t {
    PS_LIMIT_VALUE = PS_SELECT_LIMIT_VALUE
};

// WHERE_CLAUSE, GROUP_BY, HAVING and ORDER_BY: the clause's content.
enum PSClauseChild : std::uint32_t {
    PS_CLAUSE_CONTENT = 0
};

// BETWEEN, IN, LIKE and NULL predicates: the operand and the NOT (or IS)
// flag; then the AND of the bounds, the value list or subquery, or the
// pattern and ESCAPE value.
enum PSPredicateChild : std::uint32_t {
    PS_PREDICATE_OPERAND = 0,
    PS_PREDICATE_FLAG    = 1,
    PS_BETWEEN_BOUNDS    = 2,
    PS_IN_VALUES         = 2,
    PS_LIKE_PATTERN      = 2,
    PS_LIKE_ESCAPE       = 3
};

// EXISTS.
enum PSExistsChild : std::uint32_t {
    PS_EXISTS_QUERY = 0
};

// QUANTIFIED_COMPARISON_PREDICATE: the comparison and ALL, ANY or SOME.
enum PSQuantifiedComparisonChild : std::uint32_t {
    PS_QUANTIFIED_COMPARISON_OPERATOR   = 0,
    PS_QUANTIFIED_COMPARISON_QUANTIFIER = 1
};

// COLUMN_REFERENCE.
enum PSColumnReferenceChild : std::uint32_t {
    PS_COLUMN_REFERENCE_CATALOG = 0,
    PS_COLUMN_REFERENCE_SCHEMA  = 1,
    PS_COLUMN_REFERENCE_TABLE   = 2,
    PS_COLUMN_REFERENCE_COLUMN  = 3
};

// TABLE_NAME and PROCEDURE_NAME: the SCHEMA_NAME and the name.
enum PSQualifiedNameChild : std::uint32_t {
    PS_QUALIFIED_NAME_SCHEMA = 0,
    PS_QUALIFIED_NAME_NAME   = 1
};

// SCHEMA_NAME.
enum PSSchemaNameChild : std::uint32_t {
    PS_SCHEMA_NAME_CATALOG = 0,
    PS_SCHEMA_NAME_SCHEMA  = 1
};

// AVG, COUNT, MAX, MIN, STDDEV, STDDEV_POP, SUM, VAR and VAR_POP; COUNT(*)
// has only its star.
enum PSAggregateChild : std::uint32_t {
    PS_AGGREGATE_QUANTIFIER = 0,
    PS_AGGREGATE_ARGUMENT   = 1
};

// SCALAR_OR_AGGR_FN: its FUNC or CUSTOM_AGGR.
enum PSScalarOrAggrFnChild : std::uint32_t {
    PS_SCALAR_OR_AGGR_FN_FUNCTION = 0
};

// FUNC: the name and the PARAMETER_LIST (or null).
enum PSFuncChild : std::uint32_t {
    PS_FUNC_NAME       = 0,
    PS_FUNC_PARAMETERS = 1
};

// CUSTOM_AGGR: a function called with a set quantifier.
enum PSCustomAggrChild : std::uint32_t {
    PS_CUSTOM_AGGR_NAME       = 0,
    PS_CUSTOM_AGGR_QUANTIFIER = 1,
    PS_CUSTOM_AGGR_PARAMETERS = 2
};

// The PARAMETER_LIST of CAST and CONVERT (the value, the type, then the
// type's attributes) and of EXTRACT (the field, then the value).
enum PSTypeFunctionParameter : std::uint32_t {
    PS_TYPE_FUNCTION_VALUE           = 0,
    PS_TYPE_FUNCTION_TYPE            = 1,
    PS_TYPE_FUNCTION_FIRST_ATTRIBUTE = 2,
    PS_EXTRACT_FIELD                 = 0,
    PS_EXTRACT_SOURCE                = 1
};

// COALESCE: its COALESCE_LIST.
enum PSCoalesceChild : std::uint32_t {
    PS_COALESCE_LIST = 0
};

// NULLIF.
enum PSNullIfChild : std::uint32_t {
    PS_NULLIF_VALUE    = 0,
    PS_NULLIF_COMPARED = 1
};

// IF.
enum PSIfChild : std::uint32_t {
    PS_IF_CONDITION = 0,
    PS_IF_THEN      = 1,
    PS_IF_ELSE      = 2
};

// SEARCHED_CASE and SIMPLE_CASE.
enum PSCaseChild : std::uint32_t {
    PS_SEARCHED_CASE_CLAUSES = 0,
    PS_SEARCHED_CASE_ELSE    = 1,
    PS_SIMPLE_CASE_OPERAND   = 0,
    PS_SIMPLE_CASE_CLAUSES   = 1,
    PS_SIMPLE_CASE_ELSE      = 2
};

// SEARCHED_WHEN_CLAUSE (a condition) and SIMPLE_WHEN_CLAUSE (a value).
enum PSWhenClauseChild : std::uint32_t {
    PS_WHEN_CLAUSE_WHEN = 0,
    PS_WHEN_CLAUSE_THEN = 1
};

// ELSE_CLAUSE.
enum PSElseClauseChild : std::uint32_t {
    PS_ELSE_CLAUSE_VALUE = 0
};

// DATE_LITERAL_STR, TIME_LITERAL, TIMESTAMP_LITERAL and GUID_LITERAL: the
// literal inside the escape.
enum PSEscapedLiteralChild : std::uint32_t {
    PS_ESCAPED_LITERAL_VALUE = 0
};

// INTERVAL_SECONDS_PRECISION.
enum PSIntervalSecondsPrecisionChild : std::uint32_t {
    PS_INTERVAL_SECONDS_PRECISION_LEADING    = 0,
    PS_INTERVAL_SECONDS_PRECISION_FRACTIONAL = 1
};

// DERIVED_COLUMN.
enum PSDerivedColumnChild : std::uint32_t {
    PS_DERIVED_COLUMN_VALUE = 0,
    PS_DERIVED_COLUMN_ALIAS = 1
};

// TABLE_REFERENCE.
enum PSTableReferenceChild : std::uint32_t {
    PS_TABLE_REFERENCE_TABLE       = 0,
    PS_TABLE_REFERENCE_CORRELATION = 1,
    PS_TABLE_REFERENCE_COLUMNS     = 2
};

// SORT_SPECIFICATION.
enum PSSortSpecificationChild : std::uint32_t {
    PS_SORT_SPECIFICATION_KEY      = 0,
    PS_SORT_SPECIFICATION_ORDERING = 1
};

// PROCEDURE_CALL: the return-value flag (or null) and the PROCEDURE.
enum PSProcedureCallChild : std::uint32_t {
    PS_PROCEDURE_CALL_RETURN_VALUE = 0,
    PS_PROCEDURE_CALL_PROCEDURE    = 1
};

// PROCEDURE: the PROCEDURE_NAME and the parameters (or null).
enum PSProcedureChild : std::uint32_t {
    PS_PROCEDURE_NAME       = 0,
    PS_PROCEDURE_PARAMETERS = 1
};
// clang-format on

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
