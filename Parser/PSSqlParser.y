/* SQL grammar: an LALR(1) grammar over the tokens of PSSqlScanner.l.
   Every action builds nodes through the tree builder only. */

%require "3.8"
%skeleton "yacc.c"
%define api.pure full
%locations
%define parse.error simple
/* 29 shift/reduce conflicts: the 6 of a chained CROSS JOIN are solved as
   reductions by the join keywords' precedence below, the other 23 shift. */
%expect 23

%parse-param {Simba::SQLEngine::PSParseTreeBuilder* builder}
%parse-param {void* scanner}
%parse-param {Simba::SQLEngine::PSParserLimits* limits}
%lex-param {void* scanner}
%lex-param {Simba::SQLEngine::PSParseTreeBuilder* builder}
%lex-param {Simba::SQLEngine::PSParserLimits* limits}

%code requires {
#include "Parser/PSGrammarSupport.h"
#define YYLTYPE Simba::SQLEngine::PSLocation
#define YYLTYPE_IS_DECLARED 1
#define YYLTYPE_IS_TRIVIAL 1
}

%code provides {
int yylex(YYSTYPE* yylval_param, YYLTYPE* yylloc_param, void* yyscanner,
          Simba::SQLEngine::PSParseTreeBuilder* builder,
          Simba::SQLEngine::PSParserLimits* limits);
void yyerror(YYLTYPE* location, Simba::SQLEngine::PSParseTreeBuilder* builder,
             void* scanner, Simba::SQLEngine::PSParserLimits* limits, const char* message);
}

%code {
#include <cstring>
using namespace Simba::SQLEngine;

/* The parser stacks live in memory the builder owns, so an exception thrown
   by an action cannot leak them. */
#define YYMALLOC(size) (builder->AllocateParserStack(size))
#define YYFREE(ptr) (builder->FreeParserStack(ptr))

/* No rule reads a location of its own (only the scanner's position, yylloc,
   is used): a rule's location is a copy of the one below it, which costs
   nothing to make. A test may count each reduction. */
#define YYLLOC_DEFAULT(Current, Rhs, N)                                      \
    do {                                                                     \
        builder->NoteReduction(yyn);                                         \
        (Current) = (Rhs)[0];                                                \
    } while (0)

/* Store a new node or end the parse when it could not be made. */
#define SET(dst, expr) do { (dst) = (expr); if (!(dst)) YYABORT; } while (0)
#define NEED(expr) do { if (!(expr)) YYABORT; } while (0)

/* Report "syntax error" with the marker moved back by n columns. */
#define SYNTAX_ERROR_BACK(n) do {                                            \
        builder->MoveErrorColumnBack(&yylloc, (n));                          \
        yyerror(&yylloc, builder, scanner, limits, "syntax error");          \
        YYABORT;                                                             \
    } while (0)

/* Move the LIMIT part l into the select t (or report what the move found). */
#define LIMIT_MOVE(l, t) do {                                                \
        size_t back_ = 0;                                                    \
        switch (builder->MoveLimit((l), (t), back_)) {                       \
        case PSParseTreeBuilder::LIMIT_OK: break;                            \
        case PSParseTreeBuilder::LIMIT_SYNTAX_ERROR: SYNTAX_ERROR_BACK(back_); \
        default: YYABORT;                                                    \
        }                                                                    \
    } while (0)

#define VALUE_CHECK(n) do {                                                  \
        size_t back_ = 0;                                                    \
        if (!builder->CheckLimitValue((n), back_)) SYNTAX_ERROR_BACK(back_); \
    } while (0)
}

%union {
    Simba::SQLEngine::PSParseNode* node;
    const char* text;
}

%token T_INVALID_CHAR 258
%token T_ADD 259
%token T_ALL 260
%token T_ALTER 261
%token T_AND 262
%token T_ANY 263
%token <text> T_APPROX_NUM_LIT 264
%token T_AS 265
%token T_ASC 266
%token <text> T_AVG 267
%token T_BETWEEN 268
%token T_BY 269
%token T_CALL 270
%token T_CASE 271
%token T_CASCADE 272
%token T_CAST 273
%token T_CATALOG 274
%token <text> T_CHAR_STR_LIT 275
%token T_CHECK 276
%token T_COALESCE 277
%token T_COLUMN 278
%token T_CONCAT 279
%token T_CONSTRAINT 280
%token T_CONVERT 281
%token T_CORRESPONDING 282
%token <text> T_COUNT 283
%token T_CREATE 284
%token T_CROSS 285
%token <text> T_CURRENT_DATE 286
%token <text> T_CURRENT_TIME 287
%token <text> T_CURRENT_TIMESTAMP 288
%token <text> T_DATATYPE 289
%token <text> T_DATE 290
%token <text> T_DAY 291
%token <text> T_DECNUM_LIT 292
%token T_DEFAULT 293
%token T_DELETE 294
%token T_DESC 295
%token T_DISTINCT 296
%token T_DROP 297
%token T_ELSE 298
%token T_END 299
%token T_EQ 300
%token T_ESCAPE 301
%token T_EXCEPT 302
%token T_EXISTS 303
%token <text> T_EXTRACT 304
%token T_FN 305
%token T_FOR 306
%token T_FOREIGN 307
%token T_FROM 308
%token T_FULL 309
%token T_GE 310
%token T_GRANT 311
%token T_GROUP 312
%token T_GT 313
%token T_HAVING 314
%token <text> T_HOUR 315
%token <text> T_IDENTIFIER 316
%token T_IF 317
%token T_IN 318
%token T_INDEX 319
%token T_INNER 320
%token T_INSERT 321
%token T_INTERVAL 322
%token T_INTO 323
%token T_IS 324
%token T_JOIN 325
%token T_KEY 326
%token T_LE 327
%token T_LEFT 328
%token T_LIKE 329
%token T_LIMIT 330
%token T_LT 331
%token T_MATCHED 332
%token <text> T_MAX 333
%token T_MERGE 334
%token <text> T_MIN 335
%token <text> T_MINUTE 336
%token <text> T_MONTH 337
%token T_NE 338
%token T_NOT 339
%token T_NOTLIKE 340
%token T_NULL 341
%token T_NULLIF 342
%token T_ON 343
%token T_OPTION 344
%token T_OR 345
%token T_ORDER 346
%token T_OUTER 347
%token T_PERCENT 348
%token T_PRIMARY 349
%token T_PRIVILEGES 350
%token T_PROCEDURE 351
%token T_PUBLIC 352
%token <text> T_QIDENTIFIER 353
%token T_REFERENCES 354
%token T_RESTRICT 355
%token T_REVOKE 356
%token T_RIGHT 357
%token T_SCHEMA 358
%token <text> T_SECOND 359
%token T_SELECT 360
%token T_SET 361
%token T_SOME 362
%token T_STDDEV 363
%token T_STDDEV_POP 364
%token <text> T_SUM 365
%token T_SVBEGIN 366
%token T_SVEND 367
%token T_TABLE 368
%token T_THEN 369
%token <text> T_TIME 370
%token <text> T_TIMESTAMP 371
%token T_TIMESTAMPADD 372
%token T_TIMESTAMPDIFF 373
%token T_TO 374
%token T_TOP 375
%token <text> T_TSIDATATYPE 376
%token T_UNION 377
%token T_UNIQUE 378
%token T_UPDATE 379
%token T_USAGE 380
%token <text> T_USER 381
%token T_USING 382
%token <text> T_USINT_LIT 383
%token T_VALUES 384
%token T_VAR 385
%token T_VAR_POP 386
%token T_VIEW 387
%token T_WHEN 388
%token T_WHERE 389
%token T_WITH 390
%token <text> T_YEAR 391
%token LOW 392
%token HIGH 393
%token VERY_HIGH 394

/* Chained CROSS JOINs group to the left. */
%left T_CROSS T_FULL T_INNER T_JOIN T_LEFT T_RIGHT

%type <text> IdentLiteral RestrictedRelaxedIdent UnrestrictedRelaxedIdent

%type <node> TopLevel ExecStmt Empty
%type <node> RestrictedIdentifier Identifier
%type <node> TopLevelSelectStmt OrderBy SortSpecificationList SortSpecification SortKey
%type <node> OrderingSpecification_Opt Limit_Opt Limit DirectSelectStmt
%type <node> QueryExpression NonJoinQueryExpression NonJoinQueryTerm NonJoinQueryPrimary
%type <node> SimpleTable TableValueConstructor TableValueConstructorList RowValueConstructor
%type <node> RowValueConstructorList RowValueConstructorElement SubQuery
%type <node> QuerySpecification SelectLimit_Opt Percent_Opt SetQuantifier SetQuantifier_Opt
%type <node> SelectList SelectSubList SelectSubListItem DerivedColumn AS_Clause_Opt
%type <node> ColumnReference ColumnNameList ColumnName RestrictedColumnName
%type <node> TableReferenceList TableReference TablePrimary CorrelationSpec CorrelationName
%type <node> DerivedColumnList_Opt WhereSearchCond_Opt
%type <node> SearchCondition BooleanValueExpression BooleanTerm BooleanFactor BooleanPrimary
%type <node> Predicate ComparisonPredicate ComparisonOp BetweenPredicate InPredicate
%type <node> InPredicateValue InValueList LikePredicate EscapeCharacter_Opt DynamicParameter
%type <node> NullPredicate QuantifiedComparisonPredicate Quantifier ExistsPredicate
%type <node> VSPredicate PredVT VSPredList VSPredItem ValueVS ValueVT DateTimeTSGuidValueVT
%type <node> ScalarOrAggrFn ParamList_Opt Params_Opt ParamList ConvertParams CastParams
%type <node> DataTypeAttributeList_Opt ExtractParams OuterJoinVT OuterJoinVS
%type <node> GroupBy_Opt GroupByExpressionList Having_Opt
%type <node> Expression Term Factor ValueExpressionPrimary UnsignedValueSpecification
%type <node> ValueSpecification UnsignedLiteral Literal UnsignedNumericLiteral
%type <node> SignedNumericLiteral ExactNumericLiteral GeneralValueSpecification GeneralLiteral
%type <node> IntervalLiteral IntervalString IntervalLeadingPrecision_Opt
%type <node> IntervalFractionalSecondsPrecision_Opt IntervalSecondsPrecision_Opt IntervalSign_Opt
%type <node> DateTimeLiteral ParameterSpecification ParameterName
%type <node> CaseExpression CaseSpecification CaseAbbreviation CoalesceList CoalesceListExpression
%type <node> SimpleCase SearchedCase SimpleWhenClauseList SearchedWhenClauseList
%type <node> SimpleWhenClause SearchedWhenClause ElseClause_Opt Result
%type <node> SetFunctionSpecification SetFunction
%type <node> JoinedTable QualifiedJoin JoinType
%type <node> CreateIndexStmt Unique_Opt Index_Type_Opt OrderColumnList OrderColumn
%type <node> CreateViewStmt CreateTableStmt ColumnDefinitionList ColumnDefinition DataType
%type <node> DataTypeAttributeList DataTypeAttributeValue IntervalType
%type <node> ColumnConstraintDefinition_Opt UniqueSpecification
%type <node> TableConstraintDefinitionList TableConstraintDefinition
%type <node> DropTableStmt DropBehavior DropViewStmt DropIndexStmt AlterTableStmt
%type <node> AddColumnDefinition DeleteStmtSearched
%type <node> TableName QualifiedName QualifiedIdentifier
%type <node> InsertStmt InsertList SetStmt
%type <node> ProcedureStmt ProcedureCall ProcedureName QualifiedProcedureName
%type <node> ProcedureParams_Opt ProcedureParamList ProcedureRetVal
%type <node> GrantStmt Privileges ActionList Action PrivilegeColumnList_Opt ObjectName
%type <node> GranteeList Grantee AuthorizationIdentifier RevokeStmt
%type <node> UpdateStmtSearched SetClauseList SetClause UpdateSource MergeStmt
%type <node> CorrelationSpec_Opt MergeOperationSpec MergeWhenMatchedClause MergeWhenNotMatchedClause

%start TopLevel

%%

/* ---- Statements ---- */

TopLevel
    : ExecStmt                  { builder->SetRoot($1); $$ = $1; }
    ;

ExecStmt
    : TopLevelSelectStmt        { $$ = $1; }
    | DirectSelectStmt          { $$ = $1; }
    | AlterTableStmt            { $$ = $1; }
    | CreateIndexStmt           { $$ = $1; }
    | CreateTableStmt           { $$ = $1; }
    | CreateViewStmt            { $$ = $1; }
    | DeleteStmtSearched        { $$ = $1; }
    | DropIndexStmt             { $$ = $1; }
    | DropTableStmt             { $$ = $1; }
    | DropViewStmt              { $$ = $1; }
    | InsertStmt                { $$ = $1; }
    | GrantStmt                 { $$ = $1; }
    | MergeStmt                 { $$ = $1; }
    | ProcedureStmt             { $$ = $1; }
    | RevokeStmt                { $$ = $1; }
    | SetStmt                   { $$ = $1; }
    | UpdateStmtSearched        { $$ = $1; }
    ;

Empty
    : %empty                    { SET($$, builder->CreateNullNode()); }
    ;

/* ---- Identifiers ---- */

RestrictedIdentifier
    : T_IDENTIFIER              { SET($$, builder->CreateIdentifierNode($1, false)); }
    | T_QIDENTIFIER             { SET($$, builder->CreateIdentifierNode($1, true)); }
    | RestrictedRelaxedIdent    { SET($$, builder->CreateIdentifierNode($1, false)); }
    ;

IdentLiteral
    : T_IDENTIFIER              { $$ = $1; }
    | T_QIDENTIFIER             { $$ = $1; }
    | RestrictedRelaxedIdent    { $$ = $1; }
    ;

RestrictedRelaxedIdent
    : T_AVG                     { $$ = $1; }
    | T_COUNT                   { $$ = $1; }
    | T_DATE                    { $$ = $1; }
    | T_DAY                     { $$ = $1; }
    | T_HOUR                    { $$ = $1; }
    | T_MAX                     { $$ = $1; }
    | T_MIN                     { $$ = $1; }
    | T_MINUTE                  { $$ = $1; }
    | T_MONTH                   { $$ = $1; }
    | T_SECOND                  { $$ = $1; }
    | T_SUM                     { $$ = $1; }
    | T_TIME                    { $$ = $1; }
    | T_TIMESTAMP               { $$ = $1; }
    | T_YEAR                    { $$ = $1; }
    | T_EXTRACT                 { $$ = $1; }
    ;

Identifier
    : RestrictedIdentifier      { $$ = $1; }
    | UnrestrictedRelaxedIdent  { SET($$, builder->CreateIdentifierNode($1, false)); }
    ;

UnrestrictedRelaxedIdent
    : T_USER                    { $$ = $1; }
    | T_CURRENT_DATE            { $$ = $1; }
    | T_CURRENT_TIME            { $$ = $1; }
    | T_CURRENT_TIMESTAMP       { $$ = $1; }
    ;

/* ---- Top-level select, ORDER BY and LIMIT ---- */

TopLevelSelectStmt
    : DirectSelectStmt OrderBy Limit_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_TOP_LEVEL_SELECT_STATEMENT, {$1, $2})); LIMIT_MOVE($3, $1); }
    | DirectSelectStmt Limit
        { LIMIT_MOVE($2, $1); $$ = $1; }
    ;

OrderBy
    : T_ORDER T_BY SortSpecificationList    { SET($$, builder->CreateNonTerminalNode(PS_NT_ORDER_BY, {$3})); }
    ;

SortSpecificationList
    : SortSpecification                     { SET($$, builder->CreateNonTerminalNode(PS_NT_SORT_SPECIFICATION_LIST, {$1})); }
    | SortSpecificationList ',' SortSpecification   { $1->AddChild($3); $$ = $1; }
    ;

SortSpecification
    : SortKey OrderingSpecification_Opt
        { limits->CountOrderByItem(); SET($$, builder->CreateNonTerminalNode(PS_NT_SORT_SPECIFICATION, {$1, $2})); }
    ;

SortKey
    : Expression                { $$ = $1; }
    ;

OrderingSpecification_Opt
    : T_ASC                     { SET($$, builder->CreateFlagNode(PS_NT_ORDERING_SPECIFICATION_OPT, PS_FLAG_ASC)); }
    | T_DESC                    { SET($$, builder->CreateFlagNode(PS_NT_ORDERING_SPECIFICATION_OPT, PS_FLAG_DESC)); }
    | Empty                     { $$ = $1; }
    ;

Limit_Opt
    : Limit                     { $$ = $1; }
    | Empty                     { $$ = $1; }
    ;

Limit
    : T_LIMIT UnsignedValueSpecification
        { SET($$, builder->CreateNonTerminalNode(PS_NT_LIMIT, {$2})); VALUE_CHECK($$); }
    ;

DirectSelectStmt
    : QueryExpression           { $$ = $1; }
    | '(' QueryExpression ')'   { $$ = $2; }
    ;

/* ---- Query expressions and set operations ---- */

QueryExpression
    : NonJoinQueryExpression    { $$ = $1; }
    ;

NonJoinQueryExpression
    : NonJoinQueryTerm          { $$ = $1; }
    | DirectSelectStmt Limit_Opt T_UNION NonJoinQueryTerm Limit_Opt
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($5, $4); SET($$, builder->CreateNonTerminalNode(PS_NT_UNION, {$1, $4})); }
    | DirectSelectStmt Limit_Opt T_UNION T_ALL NonJoinQueryTerm Limit_Opt
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($6, $5); SET($$, builder->CreateNonTerminalNode(PS_NT_UNION_ALL, {$1, $5})); }
    | DirectSelectStmt Limit_Opt T_EXCEPT NonJoinQueryTerm Limit_Opt
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($5, $4); SET($$, builder->CreateNonTerminalNode(PS_NT_EXCEPT, {$1, $4})); }
    | DirectSelectStmt Limit_Opt T_EXCEPT T_ALL NonJoinQueryTerm Limit_Opt
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($6, $5); SET($$, builder->CreateNonTerminalNode(PS_NT_EXCEPT_ALL, {$1, $5})); }
    | DirectSelectStmt Limit_Opt T_UNION '(' NonJoinQueryTerm Limit_Opt ')'
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($6, $5); SET($$, builder->CreateNonTerminalNode(PS_NT_UNION, {$1, $5})); }
    | DirectSelectStmt Limit_Opt T_UNION T_ALL '(' NonJoinQueryTerm Limit_Opt ')'
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($7, $6); SET($$, builder->CreateNonTerminalNode(PS_NT_UNION_ALL, {$1, $6})); }
    | DirectSelectStmt Limit_Opt T_EXCEPT '(' NonJoinQueryTerm Limit_Opt ')'
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($6, $5); SET($$, builder->CreateNonTerminalNode(PS_NT_EXCEPT, {$1, $5})); }
    | DirectSelectStmt Limit_Opt T_EXCEPT T_ALL '(' NonJoinQueryTerm Limit_Opt ')'
        { LIMIT_MOVE($2, $1); LIMIT_MOVE($7, $6); SET($$, builder->CreateNonTerminalNode(PS_NT_EXCEPT_ALL, {$1, $6})); }
    ;

NonJoinQueryTerm
    : NonJoinQueryPrimary       { $$ = $1; }
    ;

NonJoinQueryPrimary
    : SimpleTable               { $$ = $1; }
    ;

SimpleTable
    : QuerySpecification        { $$ = $1; }
    | TableValueConstructor     { $$ = $1; }
    ;

TableValueConstructor
    : T_VALUES TableValueConstructorList    { $$ = $2; }
    ;

TableValueConstructorList
    : RowValueConstructor       { SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_VALUE_LIST, {$1})); }
    | TableValueConstructorList ',' RowValueConstructor { $1->AddChild($3); $$ = $1; }
    ;

RowValueConstructor
    : RowValueConstructorElement            { SET($$, builder->CreateNonTerminalNode(PS_NT_ROW_VALUE_LIST, {$1})); }
    | '(' RowValueConstructorList ')'       { $$ = $2; }
    ;

RowValueConstructorList
    : RowValueConstructorElement            { SET($$, builder->CreateNonTerminalNode(PS_NT_ROW_VALUE_LIST, {$1})); }
    | RowValueConstructorList ',' RowValueConstructorElement { $1->AddChild($3); $$ = $1; }
    ;

RowValueConstructorElement
    : Expression                { $$ = $1; }
    | T_DEFAULT                 { SET($$, builder->CreateFlagNode(PS_NT_VALUE, PS_FLAG_DEFAULT)); }
    ;

SubQuery
    : '(' QueryExpression ')'   { $$ = $2; }
    | '(' QuerySpecification OrderBy Limit_Opt ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_SORTED_SELECT_STATEMENT, {$2, $3})); LIMIT_MOVE($4, $2); }
    | '(' QuerySpecification Limit ')'
        { LIMIT_MOVE($3, $2); $$ = $2; }
    ;

/* ---- Query specification and select list ---- */

QuerySpecification
    : T_SELECT SetQuantifier_Opt SelectLimit_Opt SelectList T_FROM TableReferenceList
      WhereSearchCond_Opt GroupBy_Opt Having_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_SELECT_STATEMENT, {$2, $3, $4, $6, $7, $8, $9})); }
    | T_SELECT SetQuantifier_Opt SelectLimit_Opt SelectList
        { PSParseNode* n1; PSParseNode* n2; PSParseNode* n3; PSParseNode* n4;
          SET(n1, builder->CreateNullNode()); SET(n2, builder->CreateNullNode()); SET(n3, builder->CreateNullNode()); SET(n4, builder->CreateNullNode());
          SET($$, builder->CreateNonTerminalNode(PS_NT_SELECT_STATEMENT, {$2, $3, $4, n1, n2, n3, n4})); }
    ;

SelectLimit_Opt
    : T_TOP UnsignedValueSpecification Percent_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_SELECT_LIMIT, {$2, $3})); VALUE_CHECK($$); }
    | Empty                     { $$ = $1; }
    ;

Percent_Opt
    : Empty                     { $$ = $1; }
    ;

SetQuantifier
    : T_ALL                     { SET($$, builder->CreateFlagNode(PS_NT_SET_QUANTIFIER, PS_FLAG_ALL)); }
    | T_DISTINCT                { SET($$, builder->CreateFlagNode(PS_NT_SET_QUANTIFIER, PS_FLAG_DISTINCT)); }
    ;

SetQuantifier_Opt
    : SetQuantifier             { $$ = $1; }
    | Empty                     { $$ = $1; }
    ;

SelectList
    : SelectSubList             { $$ = $1; }
    ;

SelectSubList
    : SelectSubListItem         { SET($$, builder->CreateNonTerminalNode(PS_NT_SELECT_LIST, {$1})); }
    | SelectSubList ',' SelectSubListItem   { $1->AddChild($3); $$ = $1; }
    ;

SelectSubListItem
    : DerivedColumn             { limits->CountSelectItem(); $$ = $1; }
    | Identifier '.' Identifier '.' Identifier '.' '*'
        { PSParseNode* star;
          limits->CountSelectItem(); limits->CheckCatalogName($1); limits->CheckSchemaName($3); limits->CheckTableName($5);
          SET(star, builder->CreateFlagNode(PS_NT_COLUMN_NAME, PS_FLAG_STAR));
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {$1, $3, $5, star})); }
    | Identifier '.' Identifier '.' '*'
        { PSParseNode* star; PSParseNode* n0;
          limits->CountSelectItem(); limits->CheckSchemaName($1); limits->CheckTableName($3);
          SET(n0, builder->CreateNullNode()); SET(star, builder->CreateFlagNode(PS_NT_COLUMN_NAME, PS_FLAG_STAR));
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {n0, $1, $3, star})); }
    | Identifier '.' '*'
        { PSParseNode* star; PSParseNode* n0; PSParseNode* n1;
          limits->CountSelectItem(); limits->CheckTableName($1);
          SET(n0, builder->CreateNullNode()); SET(n1, builder->CreateNullNode()); SET(star, builder->CreateFlagNode(PS_NT_COLUMN_NAME, PS_FLAG_STAR));
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {n0, n1, $1, star})); }
    | '*'
        { PSParseNode* star; PSParseNode* n0; PSParseNode* n1; PSParseNode* n2;
          limits->CountSelectItem();
          SET(n0, builder->CreateNullNode()); SET(n1, builder->CreateNullNode()); SET(n2, builder->CreateNullNode());
          SET(star, builder->CreateFlagNode(PS_NT_COLUMN_NAME, PS_FLAG_STAR));
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {n0, n1, n2, star})); }
    ;

DerivedColumn
    : Expression AS_Clause_Opt              { SET($$, builder->CreateNonTerminalNode(PS_NT_DERIVED_COLUMN, {$1, $2})); }
    | BooleanValueExpression AS_Clause_Opt  { SET($$, builder->CreateNonTerminalNode(PS_NT_DERIVED_COLUMN, {$1, $2})); }
    ;

AS_Clause_Opt
    : AS_Opt ColumnName         { $$ = $2; }
    | Empty                     { $$ = $1; }
    ;

/* ---- Column references and column names ---- */

ColumnReference
    : Identifier '.' Identifier '.' Identifier '.' ColumnName
        { limits->CheckCatalogName($1); limits->CheckSchemaName($3); limits->CheckTableName($5);
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {$1, $3, $5, $7})); }
    | Identifier '.' '.' Identifier '.' ColumnName
        { PSParseNode* n1;
          limits->CheckCatalogName($1); limits->CheckTableName($4);
          SET(n1, builder->CreateNullNode());
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {$1, n1, $4, $6})); }
    | Identifier '.' Identifier '.' ColumnName
        { PSParseNode* n0;
          limits->CheckSchemaName($1); limits->CheckTableName($3);
          SET(n0, builder->CreateNullNode());
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {n0, $1, $3, $5})); }
    | Identifier '.' ColumnName
        { PSParseNode* n0; PSParseNode* n1;
          limits->CheckTableName($1);
          SET(n0, builder->CreateNullNode()); SET(n1, builder->CreateNullNode());
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {n0, n1, $1, $3})); }
    | RestrictedColumnName
        { PSParseNode* n0; PSParseNode* n1; PSParseNode* n2;
          SET(n0, builder->CreateNullNode()); SET(n1, builder->CreateNullNode()); SET(n2, builder->CreateNullNode());
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_REFERENCE, {n0, n1, n2, $1})); }
    ;

ColumnNameList
    : ColumnName                { SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_NAME_LIST, {$1})); }
    | ColumnNameList ',' ColumnName { $1->AddChild($3); $$ = $1; }
    ;

ColumnName
    : Identifier                { limits->CheckColumnName($1); $$ = $1; }
    ;

RestrictedColumnName
    : RestrictedIdentifier      { limits->CheckColumnName($1); $$ = $1; }
    ;

/* ---- Table references, correlation names and WHERE ---- */

TableReferenceList
    : TableReference            { SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_REFERENCE_LIST, {$1})); }
    | TableReferenceList ',' TableReference { $1->AddChild($3); $$ = $1; }
    | TableReferenceList ',' OuterJoinVS    { $1->AddChild($3); $$ = $1; }
    | OuterJoinVS               { SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_REFERENCE_LIST, {$1})); }
    ;

TableReference
    : TablePrimary              { $$ = $1; }
    | JoinedTable               { $$ = $1; }
    ;

TablePrimary
    : TableName CorrelationSpec DerivedColumnList_Opt
        { limits->CountTable(); SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_REFERENCE, {$1, $2, $3})); }
    | TableName
        { PSParseNode* n1; PSParseNode* n2;
          limits->CountTable(); SET(n1, builder->CreateNullNode()); SET(n2, builder->CreateNullNode());
          SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_REFERENCE, {$1, n1, n2})); }
    | SubQuery CorrelationSpec DerivedColumnList_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_REFERENCE, {$1, $2, $3})); }
    ;

CorrelationSpec
    : AS_Opt CorrelationName    { $$ = $2; }
    ;

CorrelationName
    : Identifier                { $$ = $1; }
    ;

DerivedColumnList_Opt
    : '(' ColumnNameList ')'    { $$ = $2; }
    | Empty                     { $$ = $1; }
    ;

AS_Opt
    : T_AS                      { }
    | Empty                     { }
    ;

WhereSearchCond_Opt
    : T_WHERE SearchCondition   { SET($$, builder->CreateNonTerminalNode(PS_NT_WHERE_CLAUSE, {$2})); }
    | Empty                     { $$ = $1; }
    ;

/* ---- Search conditions and predicates ---- */

SearchCondition
    : BooleanValueExpression    { $$ = $1; }
    ;

BooleanValueExpression
    : BooleanTerm               { $$ = $1; }
    | BooleanValueExpression T_OR BooleanTerm   { SET($$, builder->CreateNonTerminalNode(PS_NT_OR, {$1, $3})); }
    ;

BooleanTerm
    : BooleanFactor             { $$ = $1; }
    | BooleanTerm T_AND BooleanFactor           { SET($$, builder->CreateNonTerminalNode(PS_NT_AND, {$1, $3})); }
    ;

BooleanFactor
    : BooleanPrimary            { $$ = $1; }
    | T_NOT BooleanPrimary      { SET($$, builder->CreateNonTerminalNode(PS_NT_NOT, {$2})); }
    ;

BooleanPrimary
    : Predicate                 { $$ = $1; }
    | '(' SearchCondition ')'   { $$ = $2; }
    ;

Predicate
    : ComparisonPredicate       { $$ = $1; }
    | BetweenPredicate          { $$ = $1; }
    | InPredicate               { $$ = $1; }
    | LikePredicate             { $$ = $1; }
    | NullPredicate             { $$ = $1; }
    | QuantifiedComparisonPredicate { $$ = $1; }
    | ExistsPredicate           { $$ = $1; }
    | VSPredicate               { $$ = $1; }
    ;

ComparisonPredicate
    : RowValueConstructor ComparisonOp RowValueConstructor
        { $2->AddChild($1); $2->AddChild($3); $$ = $2; }
    ;

ComparisonOp
    : T_EQ                      { SET($$, builder->CreateNonTerminalNode(PS_NT_EQUALS_OP, {})); }
    | T_NE                      { SET($$, builder->CreateNonTerminalNode(PS_NT_NOT_EQUALS_OP, {})); }
    | T_LT                      { SET($$, builder->CreateNonTerminalNode(PS_NT_LESS_THAN_OP, {})); }
    | T_GT                      { SET($$, builder->CreateNonTerminalNode(PS_NT_GREATER_THAN_OP, {})); }
    | T_LE                      { SET($$, builder->CreateNonTerminalNode(PS_NT_LESS_THAN_OR_EQUALS_OP, {})); }
    | T_GE                      { SET($$, builder->CreateNonTerminalNode(PS_NT_GREATER_THAN_OR_EQUALS_OP, {})); }
    ;

BetweenPredicate
    : RowValueConstructor T_NOT T_BETWEEN RowValueConstructor T_AND RowValueConstructor
        { PSParseNode* f; PSParseNode* a;
          SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_NOT)); SET(a, builder->CreateNonTerminalNode(PS_NT_AND, {$4, $6}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_BETWEEN, {$1, f, a})); }
    | RowValueConstructor T_BETWEEN RowValueConstructor T_AND RowValueConstructor
        { PSParseNode* f; PSParseNode* a;
          SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_IS)); SET(a, builder->CreateNonTerminalNode(PS_NT_AND, {$3, $5}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_BETWEEN, {$1, f, a})); }
    ;

InPredicate
    : RowValueConstructor T_NOT T_IN InPredicateValue
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_NOT));
          SET($$, builder->CreateNonTerminalNode(PS_NT_IN, {$1, f, $4})); }
    | RowValueConstructor T_IN InPredicateValue
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_IS));
          SET($$, builder->CreateNonTerminalNode(PS_NT_IN, {$1, f, $3})); }
    ;

InPredicateValue
    : SubQuery                  { $$ = $1; }
    | '(' InValueList ')'       { $$ = $2; }
    ;

InValueList
    : Expression                { SET($$, builder->CreateNonTerminalNode(PS_NT_VALUE_LIST, {$1})); }
    | InValueList ',' Expression    { $1->AddChild($3); $$ = $1; }
    ;

LikePredicate
    : Expression T_NOTLIKE Expression EscapeCharacter_Opt
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_NOT));
          SET($$, builder->CreateNonTerminalNode(PS_NT_LIKE, {$1, f, $3, $4})); }
    | Expression T_LIKE Expression EscapeCharacter_Opt
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_IS));
          SET($$, builder->CreateNonTerminalNode(PS_NT_LIKE, {$1, f, $3, $4})); }
    ;

EscapeCharacter_Opt
    : T_ESCAPE Expression       { $$ = $2; }
    | Empty                     { $$ = $1; }
    ;

DynamicParameter
    : '?'                       { SET($$, builder->CreateParameterNode(false)); }
    ;

NullPredicate
    : RowValueConstructor T_IS T_NOT T_NULL
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_NOT));
          SET($$, builder->CreateNonTerminalNode(PS_NT_NULL, {$1, f})); }
    | RowValueConstructor T_IS T_NULL
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_IS));
          SET($$, builder->CreateNonTerminalNode(PS_NT_NULL, {$1, f})); }
    ;

QuantifiedComparisonPredicate
    : RowValueConstructor ComparisonOp Quantifier SubQuery
        { $2->AddChild($1); $2->AddChild($4);
          SET($$, builder->CreateNonTerminalNode(PS_NT_QUANTIFIED_COMPARISON_PREDICATE, {$2, $3})); }
    ;

Quantifier
    : T_ALL                     { SET($$, builder->CreateFlagNode(PS_NT_QUANTIFIER, PS_FLAG_ALL)); }
    | T_ANY                     { SET($$, builder->CreateFlagNode(PS_NT_QUANTIFIER, PS_FLAG_ANY)); }
    ;

ExistsPredicate
    : T_EXISTS SubQuery         { SET($$, builder->CreateNonTerminalNode(PS_NT_EXISTS, {$2})); }
    ;

/* ---- ODBC escapes and the vendor clause ---- */

VSPredicate
    : StdVendorBegin PredVT StdVendorEnd    { $$ = $2; }
    ;

StdVendorBegin
    : T_SVBEGIN T_IDENTIFIER '(' T_IDENTIFIER ')' ',' T_IDENTIFIER '(' T_IDENTIFIER ')'
        { NEED(PSTextEqualsIgnoreCase($2, "Vendor") && PSTextEqualsIgnoreCase($4, "MicroSoft")
               && PSTextEqualsIgnoreCase($7, "Product") && PSTextEqualsIgnoreCase($9, "ODBC")); }
    ;

StdVendorEnd
    : T_SVEND                   { }
    ;

PredVT
    : IdentLiteral VSPredList   { NEED(PSTextEqualsIgnoreCase($1, "pred")); $$ = $2; }
    ;

VSPredList
    : VSPredItem ',' VSPredItem { SET($$, builder->CreateNonTerminalNode(PS_NT_VS_PRED_LIST, {$1, $3})); }
    | VSPredList ',' VSPredItem { $1->AddChild($3); $$ = $1; }
    ;

VSPredItem
    : Expression                { $$ = $1; }
    | T_AND                     { SET($$, builder->CreateFlagNode(PS_NT_AND, PS_FLAG_AND)); }
    | T_OR                      { SET($$, builder->CreateFlagNode(PS_NT_OR, PS_FLAG_OR)); }
    ;

ValueVS
    : StdVendorBegin ValueVT StdVendorEnd   { $$ = $2; }
    | '{' ValueVT '}'           { $$ = $2; }
    ;

ValueVT
    : DateTimeTSGuidValueVT     { $$ = $1; }
    | T_FN ScalarOrAggrFn       { SET($$, builder->CreateNonTerminalNode(PS_NT_SCALAR_OR_AGGR_FN, {$2})); }
    ;

DateTimeTSGuidValueVT
    : IdentLiteral T_CHAR_STR_LIT
        { PSParseNode* lit;
          if (PSTextEqualsIgnoreCase($1, "d")) {
              SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_DATE)); SET($$, builder->CreateNonTerminalNode(PS_NT_DATE_LITERAL_STR, {lit}));
          } else if (PSTextEqualsIgnoreCase($1, "t")) {
              SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_TIME)); SET($$, builder->CreateNonTerminalNode(PS_NT_TIME_LITERAL, {lit}));
          } else if (PSTextEqualsIgnoreCase($1, "ts")) {
              SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_TIMESTAMP)); SET($$, builder->CreateNonTerminalNode(PS_NT_TIMESTAMP_LITERAL, {lit}));
          } else if (PSTextEqualsIgnoreCase($1, "guid")) {
              SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_GUID)); SET($$, builder->CreateNonTerminalNode(PS_NT_GUID_LITERAL, {lit}));
          } else {
              SYNTAX_ERROR_BACK(strlen($2));
          } }
    ;

/* ---- Functions ---- */

ScalarOrAggrFn
    : IdentLiteral '(' Params_Opt ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode($1, PSParseTreeBuilder::IsQuotedTokenText($1)));
          SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | IdentLiteral '(' SetQuantifier Expression ')'
        { PSParseNode* fn; PSParseNode* pl;
          SET(fn, builder->CreateScalarOrAggrFnNode($1, PSParseTreeBuilder::IsQuotedTokenText($1))); SET(pl, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {$4}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_CUSTOM_AGGR, {fn, $3, pl})); }
    | T_CONVERT '(' ConvertParams ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("CONVERT")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_CAST '(' CastParams ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("CAST")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_EXTRACT '(' ExtractParams ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("EXTRACT")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_CURRENT_DATE ParamList_Opt
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("CURRENT_DATE")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $2})); }
    | T_CURRENT_TIME ParamList_Opt
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("CURRENT_TIME")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $2})); }
    | T_CURRENT_TIMESTAMP ParamList_Opt
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("CURRENT_TIMESTAMP")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $2})); }
    | T_USER '(' Params_Opt ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("USER")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_LEFT '(' Params_Opt ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("LEFT")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_RIGHT '(' Params_Opt ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("RIGHT")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_INSERT '(' Params_Opt ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("INSERT")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_NULL '(' Params_Opt ')'
        { PSParseNode* fn; SET(fn, builder->CreateScalarOrAggrFnNode("NULL")); SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, $3})); }
    | T_TIMESTAMPADD '(' T_TSIDATATYPE ',' Expression ',' Expression ')'
        { PSParseNode* fn; PSParseNode* unit; PSParseNode* pl;
          SET(fn, builder->CreateScalarOrAggrFnNode("TIMESTAMPADD")); SET(unit, builder->CreateLiteralNode($3, PS_LITERAL_TYPE_NAME));
          SET(pl, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {unit, $5, $7}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, pl})); }
    | T_TIMESTAMPDIFF '(' T_TSIDATATYPE ',' Expression ',' Expression ')'
        { PSParseNode* fn; PSParseNode* unit; PSParseNode* pl;
          SET(fn, builder->CreateScalarOrAggrFnNode("TIMESTAMPDIFF")); SET(unit, builder->CreateLiteralNode($3, PS_LITERAL_TYPE_NAME));
          SET(pl, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {unit, $5, $7}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_FUNC, {fn, pl})); }
    ;

ParamList_Opt
    : '(' Params_Opt ')'        { $$ = $2; }
    | Empty                     { $$ = $1; }
    ;

Params_Opt
    : ParamList                 { $$ = $1; }
    | Empty                     { $$ = $1; }
    ;

ParamList
    : ParamList ',' Expression  { $1->AddChild($3); $$ = $1; }
    | Expression                { SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {$1})); }
    ;

ConvertParams
    : Expression ',' T_DATATYPE DataTypeAttributeList_Opt
        { PSParseNode* t; SET(t, builder->CreateLiteralNode($3, PS_LITERAL_TYPE_NAME));
          SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {$1, t})); $$->AddChildren($4); }
    ;

CastParams
    : Expression T_AS T_DATATYPE DataTypeAttributeList_Opt
        { PSParseNode* t; SET(t, builder->CreateLiteralNode($3, PS_LITERAL_TYPE_NAME));
          SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {$1, t})); $$->AddChildren($4); }
    | Expression T_AS Identifier DataTypeAttributeList_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {$1, $3})); $$->AddChildren($4); }
    ;

DataTypeAttributeList_Opt
    : '(' DataTypeAttributeList ')' { $$ = $2; }
    | Empty                     { $$ = $1; }
    ;

ExtractParams
    : T_YEAR T_FROM Expression      { PSParseNode* u; SET(u, builder->CreateLiteralNode($1, PS_LITERAL_TYPE_NAME)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {u, $3})); }
    | T_MONTH T_FROM Expression     { PSParseNode* u; SET(u, builder->CreateLiteralNode($1, PS_LITERAL_TYPE_NAME)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {u, $3})); }
    | T_DAY T_FROM Expression       { PSParseNode* u; SET(u, builder->CreateLiteralNode($1, PS_LITERAL_TYPE_NAME)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {u, $3})); }
    | T_HOUR T_FROM Expression      { PSParseNode* u; SET(u, builder->CreateLiteralNode($1, PS_LITERAL_TYPE_NAME)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {u, $3})); }
    | T_MINUTE T_FROM Expression    { PSParseNode* u; SET(u, builder->CreateLiteralNode($1, PS_LITERAL_TYPE_NAME)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {u, $3})); }
    | T_SECOND T_FROM Expression    { PSParseNode* u; SET(u, builder->CreateLiteralNode($1, PS_LITERAL_TYPE_NAME)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {u, $3})); }
    ;

OuterJoinVT
    : IdentLiteral JoinedTable  { NEED(PSTextEqualsIgnoreCase($1, "oj")); SET($$, builder->CreateNonTerminalNode(PS_NT_OUTER_JOIN_VT, {$2})); }
    ;

OuterJoinVS
    : StdVendorBegin OuterJoinVT StdVendorEnd   { $$ = $2; }
    | '{' OuterJoinVT '}'       { $$ = $2; }
    ;

/* ---- GROUP BY and HAVING ---- */

GroupBy_Opt
    : T_GROUP T_BY GroupByExpressionList    { SET($$, builder->CreateNonTerminalNode(PS_NT_GROUP_BY, {$3})); }
    | Empty                     { $$ = $1; }
    ;

GroupByExpressionList
    : GroupByExpressionList ',' Expression
        { limits->CountGroupByItem(); $1->AddChild($3); $$ = $1; }
    | GroupByExpressionList ',' BooleanValueExpression
        { limits->CountGroupByItem(); $1->AddChild($3); $$ = $1; }
    | Expression
        { limits->CountGroupByItem(); SET($$, builder->CreateNonTerminalNode(PS_NT_GROUPBY_EXPRESSION_LIST, {$1})); }
    | BooleanValueExpression
        { limits->CountGroupByItem(); SET($$, builder->CreateNonTerminalNode(PS_NT_GROUPBY_EXPRESSION_LIST, {$1})); }
    ;

Having_Opt
    : T_HAVING SearchCondition  { SET($$, builder->CreateNonTerminalNode(PS_NT_HAVING, {$2})); }
    | Empty                     { $$ = $1; }
    ;

/* ---- Value expressions ---- */

Expression
    : Term                      { $$ = $1; }
    | Expression '+' Term       { SET($$, builder->CreateNonTerminalNode(PS_NT_BINARY_PLUS_SIGN, {$1, $3})); }
    | Expression '-' Term       { SET($$, builder->CreateNonTerminalNode(PS_NT_BINARY_MINUS_SIGN, {$1, $3})); }
    | Expression T_CONCAT Term  { SET($$, builder->CreateNonTerminalNode(PS_NT_CONCAT_SIGN, {$1, $3})); }
    ;

Term
    : Factor                    { $$ = $1; }
    | Term '*' Factor           { SET($$, builder->CreateNonTerminalNode(PS_NT_MULTIPLICATION_SIGN, {$1, $3})); }
    | Term '/' Factor           { SET($$, builder->CreateNonTerminalNode(PS_NT_DIVISION_SIGN, {$1, $3})); }
    ;

Factor
    : ValueExpressionPrimary        { $$ = $1; }
    | '+' ValueExpressionPrimary    { $$ = $2; }
    | '-' ValueExpressionPrimary    { SET($$, builder->CreateNonTerminalNode(PS_NT_UNARY_MINUS_SIGN, {$2})); }
    | '-' '-' Factor                { $$ = $3; }
    ;

ValueExpressionPrimary
    : UnsignedValueSpecification    { $$ = $1; }
    | ColumnReference               { $$ = $1; }
    | SetFunctionSpecification      { $$ = $1; }
    | SubQuery                      { $$ = $1; }
    | CaseExpression                { $$ = $1; }
    | ScalarOrAggrFn                { SET($$, builder->CreateNonTerminalNode(PS_NT_SCALAR_OR_AGGR_FN, {$1})); }
    | ValueVS                       { $$ = $1; }
    | '(' Expression ')'            { $$ = $2; }
    ;

UnsignedValueSpecification
    : UnsignedLiteral           { $$ = $1; }
    | GeneralValueSpecification { $$ = $1; }
    ;

ValueSpecification
    : Literal                   { $$ = $1; }
    | GeneralValueSpecification { $$ = $1; }
    ;

UnsignedLiteral
    : UnsignedNumericLiteral    { $$ = $1; }
    | GeneralLiteral            { $$ = $1; }
    ;

Literal
    : SignedNumericLiteral      { $$ = $1; }
    | GeneralLiteral            { $$ = $1; }
    ;

UnsignedNumericLiteral
    : ExactNumericLiteral       { $$ = $1; }
    | T_APPROX_NUM_LIT          { SET($$, builder->CreateLiteralNode($1, PS_LITERAL_APPROX_NUM)); }
    ;

SignedNumericLiteral
    : UnsignedNumericLiteral        { $$ = $1; }
    | '+' UnsignedNumericLiteral    { SET($$, builder->CreateNonTerminalNode(PS_NT_UNARY_PLUS_SIGN, {$2})); }
    | '-' UnsignedNumericLiteral    { SET($$, builder->CreateNonTerminalNode(PS_NT_UNARY_MINUS_SIGN, {$2})); }
    ;

ExactNumericLiteral
    : T_USINT_LIT               { SET($$, builder->CreateLiteralNode($1, PS_LITERAL_USINT)); }
    | T_DECNUM_LIT              { SET($$, builder->CreateLiteralNode($1, PS_LITERAL_DECIMAL)); }
    ;

GeneralValueSpecification
    : ParameterSpecification    { $$ = $1; }
    | DynamicParameter          { $$ = $1; }
    | T_USER                    { SET($$, builder->CreateFlagNode(PS_NT_VALUE, PS_FLAG_USER)); }
    ;

GeneralLiteral
    : T_CHAR_STR_LIT            { SET($$, builder->CreateLiteralNode($1, PS_LITERAL_CHAR_STR)); }
    | IntervalLiteral           { $$ = $1; }
    | '{' IntervalLiteral '}'   { $$ = $2; }
    | DateTimeLiteral           { $$ = $1; }
    | T_NULL                    { SET($$, builder->CreateLiteralNode("NULL", PS_LITERAL_NULL)); }
    ;

/* ---- Interval and datetime literals ---- */

IntervalLiteral
    : T_INTERVAL IntervalSign_Opt IntervalString T_YEAR IntervalLeadingPrecision_Opt ToYear_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_YEAR, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_YEAR IntervalLeadingPrecision_Opt T_TO T_MONTH
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_YEAR_TO_MONTH, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_MONTH IntervalLeadingPrecision_Opt ToMonth_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_MONTH, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_DAY IntervalLeadingPrecision_Opt ToDay_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_DAY, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_DAY IntervalLeadingPrecision_Opt T_TO T_HOUR
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_DAY_TO_HOUR, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_DAY IntervalLeadingPrecision_Opt T_TO T_MINUTE
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_DAY_TO_MINUTE, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_DAY IntervalLeadingPrecision_Opt T_TO T_SECOND IntervalFractionalSecondsPrecision_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_DAY_TO_SECOND, $2, $3, $5, $8)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_HOUR IntervalLeadingPrecision_Opt ToHour_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_HOUR, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_HOUR IntervalLeadingPrecision_Opt T_TO T_MINUTE
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_HOUR_TO_MINUTE, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_HOUR IntervalLeadingPrecision_Opt T_TO T_SECOND IntervalFractionalSecondsPrecision_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_HOUR_TO_SECOND, $2, $3, $5, $8)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_MINUTE IntervalLeadingPrecision_Opt ToMinute_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_MINUTE, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_MINUTE IntervalLeadingPrecision_Opt T_TO T_SECOND IntervalFractionalSecondsPrecision_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_MINUTE_TO_SECOND, $2, $3, $5, $8)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_SECOND IntervalLeadingPrecision_Opt ToSecond_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_SECOND, $2, $3, $5, nullptr)); }
    | T_INTERVAL IntervalSign_Opt IntervalString T_SECOND IntervalSecondsPrecision_Opt ToSecond_Opt
        { SET($$, builder->CreateIntervalLiteralNode(PS_LITERAL_INTERVAL_SECOND, $2, $3, $5->GetChild(PS_INTERVAL_SECONDS_PRECISION_LEADING), $5->GetChild(PS_INTERVAL_SECONDS_PRECISION_FRACTIONAL))); }
    ;

IntervalString
    : T_CHAR_STR_LIT            { SET($$, builder->CreateLiteralNode($1, PS_LITERAL_CHAR_STR)); }
    ;

IntervalLeadingPrecision_Opt
    : '(' T_USINT_LIT ')'       { SET($$, builder->CreateLiteralNode($2, PS_LITERAL_USINT)); }
    | Empty                     { $$ = $1; }
    ;

IntervalFractionalSecondsPrecision_Opt
    : '(' T_USINT_LIT ')'       { SET($$, builder->CreateLiteralNode($2, PS_LITERAL_USINT)); }
    | Empty                     { $$ = $1; }
    ;

IntervalSecondsPrecision_Opt
    : '(' T_USINT_LIT ',' T_USINT_LIT ')'
        { PSParseNode* a; PSParseNode* b;
          SET(a, builder->CreateLiteralNode($2, PS_LITERAL_USINT)); SET(b, builder->CreateLiteralNode($4, PS_LITERAL_USINT));
          SET($$, builder->CreateNonTerminalNode(PS_NT_INTERVAL_SECONDS_PRECISION, {a, b})); }
    ;

IntervalSign_Opt
    : '+'                       { SET($$, builder->CreateLiteralNode("+", PS_LITERAL_USINT)); }
    | '-'                       { SET($$, builder->CreateLiteralNode("-", PS_LITERAL_USINT)); }
    | Empty                     { $$ = $1; }
    ;

ToYear_Opt
    : T_TO T_YEAR               { }
    | Empty                     { }
    ;

ToMonth_Opt
    : T_TO T_MONTH              { }
    | Empty                     { }
    ;

ToDay_Opt
    : T_TO T_DAY                { }
    | Empty                     { }
    ;

ToHour_Opt
    : T_TO T_HOUR               { }
    | Empty                     { }
    ;

ToMinute_Opt
    : T_TO T_MINUTE             { }
    | Empty                     { }
    ;

ToSecond_Opt
    : T_TO T_SECOND             { }
    | Empty                     { }
    ;

DateTimeLiteral
    : T_DATE T_CHAR_STR_LIT
        { PSParseNode* lit; SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_DATE)); SET($$, builder->CreateNonTerminalNode(PS_NT_DATE_LITERAL_STR, {lit})); }
    | T_TIME T_CHAR_STR_LIT
        { PSParseNode* lit; SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_TIME)); SET($$, builder->CreateNonTerminalNode(PS_NT_TIME_LITERAL, {lit})); }
    | T_TIMESTAMP T_CHAR_STR_LIT
        { PSParseNode* lit; SET(lit, builder->CreateLiteralNode($2, PS_LITERAL_TIMESTAMP)); SET($$, builder->CreateNonTerminalNode(PS_NT_TIMESTAMP_LITERAL, {lit})); }
    ;

ParameterSpecification
    : ParameterName             { SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER, {$1})); }
    ;

ParameterName
    : ':' Identifier            { $$ = $2; }
    ;

/* ---- CASE, COALESCE, NULLIF, IF and aggregates ---- */

CaseExpression
    : CaseSpecification         { $$ = $1; }
    | CaseAbbreviation          { $$ = $1; }
    ;

CaseSpecification
    : SimpleCase                { $$ = $1; }
    | SearchedCase              { $$ = $1; }
    ;

CaseAbbreviation
    : T_NULLIF '(' Expression ',' Expression ')'
        { PSParseNode* a; PSParseNode* b;
          SET(a, builder->CreateNonTerminalNode(PS_NT_ROW_VALUE_LIST, {$3})); SET(b, builder->CreateNonTerminalNode(PS_NT_ROW_VALUE_LIST, {$5}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_NULLIF, {a, b})); }
    | T_IF '(' BooleanValueExpression ',' Expression ',' Expression ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_IF, {$3, $5, $7})); }
    | T_COALESCE '(' CoalesceList ',' CoalesceListExpression ')'
        { $3->AddChild($5); SET($$, builder->CreateNonTerminalNode(PS_NT_COALESCE, {$3})); }
    ;

CoalesceList
    : CoalesceListExpression    { SET($$, builder->CreateNonTerminalNode(PS_NT_COALESCE_LIST, {$1})); }
    | CoalesceList ',' CoalesceListExpression   { $1->AddChild($3); $$ = $1; }
    ;

CoalesceListExpression
    : Expression                { SET($$, builder->CreateNonTerminalNode(PS_NT_ROW_VALUE_LIST, {$1})); }
    ;

SimpleCase
    : T_CASE Expression SimpleWhenClauseList ElseClause_Opt T_END
        { SET($$, builder->CreateNonTerminalNode(PS_NT_SIMPLE_CASE, {$2, $3, $4})); }
    ;

SearchedCase
    : T_CASE SearchedWhenClauseList ElseClause_Opt T_END
        { SET($$, builder->CreateNonTerminalNode(PS_NT_SEARCHED_CASE, {$2, $3})); }
    ;

SimpleWhenClauseList
    : SimpleWhenClause          { SET($$, builder->CreateNonTerminalNode(PS_NT_SIMPLE_WHEN_CLAUSE_LIST, {$1})); }
    | SimpleWhenClauseList SimpleWhenClause { $1->AddChild($2); $$ = $1; }
    ;

SearchedWhenClauseList
    : SearchedWhenClause        { SET($$, builder->CreateNonTerminalNode(PS_NT_SEARCHED_WHEN_CLAUSE_LIST, {$1})); }
    | SearchedWhenClauseList SearchedWhenClause { $1->AddChild($2); $$ = $1; }
    ;

SimpleWhenClause
    : T_WHEN Expression T_THEN Result       { SET($$, builder->CreateNonTerminalNode(PS_NT_SIMPLE_WHEN_CLAUSE, {$2, $4})); }
    ;

SearchedWhenClause
    : T_WHEN SearchCondition T_THEN Result  { SET($$, builder->CreateNonTerminalNode(PS_NT_SEARCHED_WHEN_CLAUSE, {$2, $4})); }
    ;

ElseClause_Opt
    : T_ELSE Result             { SET($$, builder->CreateNonTerminalNode(PS_NT_ELSE_CLAUSE, {$2})); }
    | Empty                     { $$ = $1; }
    ;

Result
    : Expression                { $$ = $1; }
    ;

SetFunctionSpecification
    : T_COUNT '(' '*' ')'
        { PSParseNode* star; SET(star, builder->CreateIdentifierNode("*", true)); SET($$, builder->CreateNonTerminalNode(PS_NT_COUNT, {star})); }
    | SetFunction               { $$ = $1; }
    ;

SetFunction
    : T_AVG '(' SetQuantifier_Opt Expression ')'        { SET($$, builder->CreateNonTerminalNode(PS_NT_AVG, {$3, $4})); }
    | T_MAX '(' SetQuantifier_Opt Expression ')'        { SET($$, builder->CreateNonTerminalNode(PS_NT_MAX, {$3, $4})); }
    | T_MIN '(' SetQuantifier_Opt Expression ')'        { SET($$, builder->CreateNonTerminalNode(PS_NT_MIN, {$3, $4})); }
    | T_STDDEV '(' SetQuantifier_Opt Expression ')'     { SET($$, builder->CreateNonTerminalNode(PS_NT_STDDEV, {$3, $4})); }
    | T_STDDEV_POP '(' SetQuantifier_Opt Expression ')' { SET($$, builder->CreateNonTerminalNode(PS_NT_STDDEV_POP, {$3, $4})); }
    | T_SUM '(' SetQuantifier_Opt Expression ')'        { SET($$, builder->CreateNonTerminalNode(PS_NT_SUM, {$3, $4})); }
    | T_VAR '(' SetQuantifier_Opt Expression ')'        { SET($$, builder->CreateNonTerminalNode(PS_NT_VAR, {$3, $4})); }
    | T_VAR_POP '(' SetQuantifier_Opt Expression ')'    { SET($$, builder->CreateNonTerminalNode(PS_NT_VAR_POP, {$3, $4})); }
    | T_COUNT '(' SetQuantifier_Opt Expression ')'      { SET($$, builder->CreateNonTerminalNode(PS_NT_COUNT, {$3, $4})); }
    ;

/* ---- Joined tables ---- */

JoinedTable
    : TableReference T_CROSS T_JOIN TableReference  { SET($$, builder->CreateNonTerminalNode(PS_NT_CROSS_JOIN, {$1, $4})); }
    | QualifiedJoin             { $$ = $1; }
    | '(' JoinedTable ')'       { $$ = $2; }
    ;

QualifiedJoin
    : TableReference JoinType T_JOIN TableReference T_ON SearchCondition
        { $2->AddChild($1); $2->AddChild($4); $2->AddChild($6); $$ = $2; }
    | TableReference T_JOIN TableReference T_ON SearchCondition
        { SET($$, builder->CreateNonTerminalNode(PS_NT_INNER_JOIN, {$1, $3, $5})); }
    ;

JoinType
    : T_INNER                   { SET($$, builder->CreateNonTerminalNode(PS_NT_INNER_JOIN, {})); }
    | T_LEFT T_OUTER            { SET($$, builder->CreateNonTerminalNode(PS_NT_LEFT_OUTER_JOIN, {})); }
    | T_LEFT                    { SET($$, builder->CreateNonTerminalNode(PS_NT_LEFT_OUTER_JOIN, {})); }
    | T_RIGHT T_OUTER           { SET($$, builder->CreateNonTerminalNode(PS_NT_OUTER_JOIN, {})); }
    | T_RIGHT                   { SET($$, builder->CreateNonTerminalNode(PS_NT_OUTER_JOIN, {})); }
    | T_FULL T_OUTER            { SET($$, builder->CreateNonTerminalNode(PS_NT_FULL_OUTER_JOIN, {})); }
    | T_FULL                    { SET($$, builder->CreateNonTerminalNode(PS_NT_FULL_OUTER_JOIN, {})); }
    ;

/* ---- CREATE INDEX, CREATE VIEW and CREATE TABLE ---- */

CreateIndexStmt
    : T_CREATE Unique_Opt Index_Type_Opt T_INDEX Identifier T_ON TableName '(' OrderColumnList ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_CREATE_INDEX_STATEMENT, {$2, $3, $5, $7, $9})); }
    ;

Unique_Opt
    : T_UNIQUE                  { SET($$, builder->CreateFlagNode(PS_NT_UNIQUE, PS_FLAG_UNIQUE)); }
    | Empty                     { $$ = $1; }
    ;

Index_Type_Opt
    : Identifier                { $$ = $1; }
    | Empty                     { $$ = $1; }
    ;

OrderColumnList
    : OrderColumn               { SET($$, builder->CreateNonTerminalNode(PS_NT_ORDER_COLUMN_LIST, {$1})); }
    | OrderColumnList ',' OrderColumn   { $1->AddChild($3); $$ = $1; }
    ;

OrderColumn
    : Identifier OrderingSpecification_Opt  { SET($$, builder->CreateNonTerminalNode(PS_NT_ORDER_COLUMN, {$1, $2})); }
    ;

CreateViewStmt
    : T_CREATE T_VIEW TableName Empty T_AS QuerySpecification
        { SET($$, builder->CreateNonTerminalNode(PS_NT_CREATE_VIEW_STATEMENT, {$3, $4, $6})); }
    | T_CREATE T_VIEW TableName '(' ColumnNameList ')' T_AS QuerySpecification
        { SET($$, builder->CreateNonTerminalNode(PS_NT_CREATE_VIEW_STATEMENT, {$3, $5, $8})); }
    ;

CreateTableStmt
    : T_CREATE T_TABLE TableName '(' ColumnDefinitionList ',' TableConstraintDefinitionList ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_CREATE_TABLE_STATEMENT, {$3, $5, $7})); }
    | T_CREATE T_TABLE TableName '(' ColumnDefinitionList Empty ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_CREATE_TABLE_STATEMENT, {$3, $5, $6})); }
    ;

ColumnDefinitionList
    : ColumnDefinition          { SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_DEFINITION_LIST, {$1})); }
    | ColumnDefinitionList ',' ColumnDefinition { $1->AddChild($3); $$ = $1; }
    ;

ColumnDefinition
    : ColumnName DataType ColumnConstraintDefinition_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_DEFINITION, {$1, $2, $3})); }
    ;

DataType
    : IntervalType Empty        { $1->AddChild($2); $$ = $1; }
    | Identifier Empty          { SET($$, builder->CreateNonTerminalNode(PS_NT_DATA_TYPE, {$1, $2})); }
    | Identifier '(' DataTypeAttributeList ')'  { SET($$, builder->CreateNonTerminalNode(PS_NT_DATA_TYPE, {$1, $3})); }
    ;

DataTypeAttributeList
    : DataTypeAttributeList ',' DataTypeAttributeValue  { $1->AddChild($3); $$ = $1; }
    | DataTypeAttributeValue    { SET($$, builder->CreateNonTerminalNode(PS_NT_DATA_TYPE_ATTRIBUTE_LIST, {$1})); }
    ;

DataTypeAttributeValue
    : Identifier                { $$ = $1; }
    | Literal                   { $$ = $1; }
    ;

IntervalType
    : T_INTERVAL T_YEAR IntervalLeadingPrecision_Opt ToYear_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_YEAR, $3, nullptr)); }
    | T_INTERVAL T_YEAR IntervalLeadingPrecision_Opt T_TO T_MONTH
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_YEAR_TO_MONTH, $3, nullptr)); }
    | T_INTERVAL T_MONTH IntervalLeadingPrecision_Opt ToMonth_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_MONTH, $3, nullptr)); }
    | T_INTERVAL T_DAY IntervalLeadingPrecision_Opt ToDay_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_DAY, $3, nullptr)); }
    | T_INTERVAL T_DAY IntervalLeadingPrecision_Opt T_TO T_HOUR
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_DAY_TO_HOUR, $3, nullptr)); }
    | T_INTERVAL T_DAY IntervalLeadingPrecision_Opt T_TO T_MINUTE
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_DAY_TO_MINUTE, $3, nullptr)); }
    | T_INTERVAL T_DAY IntervalLeadingPrecision_Opt T_TO T_SECOND IntervalFractionalSecondsPrecision_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_DAY_TO_SECOND, $3, $6)); }
    | T_INTERVAL T_HOUR IntervalLeadingPrecision_Opt ToHour_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_HOUR, $3, nullptr)); }
    | T_INTERVAL T_HOUR IntervalLeadingPrecision_Opt T_TO T_MINUTE
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_HOUR_TO_MINUTE, $3, nullptr)); }
    | T_INTERVAL T_HOUR IntervalLeadingPrecision_Opt T_TO T_SECOND IntervalFractionalSecondsPrecision_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_HOUR_TO_SECOND, $3, $6)); }
    | T_INTERVAL T_MINUTE IntervalLeadingPrecision_Opt ToMinute_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_MINUTE, $3, nullptr)); }
    | T_INTERVAL T_MINUTE IntervalLeadingPrecision_Opt T_TO T_SECOND IntervalFractionalSecondsPrecision_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_MINUTE_TO_SECOND, $3, $6)); }
    | T_INTERVAL T_SECOND IntervalLeadingPrecision_Opt ToSecond_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_SECOND, $3, nullptr)); }
    | T_INTERVAL T_SECOND IntervalSecondsPrecision_Opt ToSecond_Opt
        { SET($$, builder->CreateIntervalDataTypeNode(PS_INTERVAL_SECOND, $3->GetChild(PS_INTERVAL_SECONDS_PRECISION_LEADING), $3->GetChild(PS_INTERVAL_SECONDS_PRECISION_FRACTIONAL))); }
    ;

ColumnConstraintDefinition_Opt
    : T_NOT T_NULL
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_NOT_NULL, PS_FLAG_NOT_NULL));
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_CONSTRAINT_DEFINITION, {f})); }
    | T_NULL
        { PSParseNode* f; SET(f, builder->CreateFlagNode(PS_NT_NOT_NULL, PS_FLAG_NULL));
          SET($$, builder->CreateNonTerminalNode(PS_NT_COLUMN_CONSTRAINT_DEFINITION, {f})); }
    | Empty                     { $$ = $1; }
    ;

UniqueSpecification
    : T_UNIQUE                  { SET($$, builder->CreateFlagNode(PS_NT_UNIQUE_SPECIFICATION, PS_FLAG_UNIQUE)); }
    | T_PRIMARY T_KEY           { SET($$, builder->CreateFlagNode(PS_NT_UNIQUE_SPECIFICATION, PS_FLAG_PRIMARY_KEY)); }
    ;

TableConstraintDefinitionList
    : TableConstraintDefinition { SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_CONSTRAINT_DEFINITION_LIST, {$1})); }
    | TableConstraintDefinitionList ',' TableConstraintDefinition { $1->AddChild($3); $$ = $1; }
    ;

TableConstraintDefinition
    : UniqueSpecification '(' ColumnNameList ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_CONSTRAINT_DEFINITION, {$1, $3})); }
    ;

/* ---- DROP, ALTER and DELETE ---- */

DropTableStmt
    : T_DROP T_TABLE TableName  { SET($$, builder->CreateNonTerminalNode(PS_NT_DROP_TABLE_STATEMENT, {$3})); }
    ;

DropBehavior
    : T_CASCADE                 { SET($$, builder->CreateFlagNode(PS_NT_DROP_BEHAVIOR, PS_FLAG_CASCADE)); }
    | T_RESTRICT                { SET($$, builder->CreateFlagNode(PS_NT_DROP_BEHAVIOR, PS_FLAG_RESTRICT)); }
    ;

DropViewStmt
    : T_DROP T_VIEW TableName DropBehavior  { SET($$, builder->CreateNonTerminalNode(PS_NT_DROP_VIEW_STATEMENT, {$3, $4})); }
    ;

DropIndexStmt
    : T_DROP T_INDEX Identifier T_ON TableName  { SET($$, builder->CreateNonTerminalNode(PS_NT_DROP_INDEX_STATEMENT, {$3, $5})); }
    ;

AlterTableStmt
    : T_ALTER T_TABLE TableName AddColumnDefinition { SET($$, builder->CreateNonTerminalNode(PS_NT_ALTER_TABLE_STATEMENT, {$3, $4})); }
    ;

AddColumnDefinition
    : T_ADD ColumnDefinition            { SET($$, builder->CreateNonTerminalNode(PS_NT_ADD_COLUMN_DEFINITION, {$2})); }
    | T_ADD T_COLUMN ColumnDefinition   { SET($$, builder->CreateNonTerminalNode(PS_NT_ADD_COLUMN_DEFINITION, {$3})); }
    ;

DeleteStmtSearched
    : T_DELETE T_FROM TableName WhereSearchCond_Opt { SET($$, builder->CreateNonTerminalNode(PS_NT_DELETE_STATEMENT_SEARCHED, {$3, $4})); }
    ;

/* ---- Table names ---- */

TableName
    : QualifiedName             { $$ = $1; }
    ;

QualifiedName
    : Identifier '.' Identifier '.' QualifiedIdentifier
        { PSParseNode* s; limits->CheckCatalogName($1); limits->CheckSchemaName($3);
          SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {$1, $3})); SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_NAME, {s, $5})); }
    | Identifier '.' QualifiedIdentifier
        { PSParseNode* s; PSParseNode* n0; limits->CheckSchemaName($1);
          SET(n0, builder->CreateNullNode()); SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {n0, $1}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_NAME, {s, $3})); }
    | Identifier '.' '.' QualifiedIdentifier
        { PSParseNode* s; PSParseNode* n1; limits->CheckCatalogName($1);
          SET(n1, builder->CreateNullNode()); SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {$1, n1}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_NAME, {s, $4})); }
    | QualifiedIdentifier
        { PSParseNode* s; PSParseNode* n0; PSParseNode* n1;
          SET(n0, builder->CreateNullNode()); SET(n1, builder->CreateNullNode()); SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {n0, n1}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_TABLE_NAME, {s, $1})); }
    ;

QualifiedIdentifier
    : Identifier                { limits->CheckTableName($1); $$ = $1; }
    ;

/* ---- INSERT and SET ---- */

InsertStmt
    : T_INSERT T_INTO TableName InsertList  { SET($$, builder->CreateNonTerminalNode(PS_NT_INSERT_STATEMENT, {$3, $4})); }
    ;

InsertList
    : T_DEFAULT T_VALUES        { SET($$, builder->CreateFlagNode(PS_NT_INSERT_LIST, PS_FLAG_DEFAULT)); }
    | QueryExpression           { PSParseNode* n0; SET(n0, builder->CreateNullNode()); SET($$, builder->CreateNonTerminalNode(PS_NT_INSERT_LIST, {n0, $1})); }
    | '(' QueryExpression ')'   { PSParseNode* n0; SET(n0, builder->CreateNullNode()); SET($$, builder->CreateNonTerminalNode(PS_NT_INSERT_LIST, {n0, $2})); }
    | '(' ColumnNameList ')' QueryExpression    { SET($$, builder->CreateNonTerminalNode(PS_NT_INSERT_LIST, {$2, $4})); }
    ;

SetStmt
    : T_SET T_CATALOG ValueSpecification    { SET($$, builder->CreateNonTerminalNode(PS_NT_SET_CATALOG, {$3})); }
    | T_SET T_SCHEMA ValueSpecification     { SET($$, builder->CreateNonTerminalNode(PS_NT_SET_SCHEMA, {$3})); }
    ;

/* ---- Procedure calls ---- */

ProcedureStmt
    : StdVendorBegin ProcedureCall StdVendorEnd { $$ = $2; }
    | '{' ProcedureCall '}'     { $$ = $2; }
    ;

ProcedureCall
    : ProcedureRetVal T_CALL ProcedureName  { SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE_CALL, {$1, $3})); }
    | T_CALL ProcedureName
        { PSParseNode* n0; SET(n0, builder->CreateNullNode()); SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE_CALL, {n0, $2})); }
    ;

ProcedureName
    : QualifiedProcedureName ProcedureParams_Opt    { SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE, {$1, $2})); }
    ;

QualifiedProcedureName
    : Identifier '.' Identifier '.' Identifier
        { PSParseNode* s; limits->CheckCatalogName($1); limits->CheckSchemaName($3); limits->CheckProcedureName($5);
          SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {$1, $3})); SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE_NAME, {s, $5})); }
    | Identifier '.' Identifier
        { PSParseNode* s; PSParseNode* n0; limits->CheckSchemaName($1); limits->CheckProcedureName($3);
          SET(n0, builder->CreateNullNode()); SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {n0, $1}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE_NAME, {s, $3})); }
    | Identifier '.' '.' Identifier
        { PSParseNode* s; PSParseNode* n1; limits->CheckCatalogName($1); limits->CheckProcedureName($4);
          SET(n1, builder->CreateNullNode()); SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {$1, n1}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE_NAME, {s, $4})); }
    | Identifier
        { PSParseNode* s; PSParseNode* n0; PSParseNode* n1;
          SET(n0, builder->CreateNullNode()); SET(n1, builder->CreateNullNode()); SET(s, builder->CreateNonTerminalNode(PS_NT_SCHEMA_NAME, {n0, n1}));
          SET($$, builder->CreateNonTerminalNode(PS_NT_PROCEDURE_NAME, {s, $1})); }
    ;

ProcedureParams_Opt
    : ProcedureParamList ')'    { $$ = $1; }
    | '(' ')'                   { SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {})); }
    | Empty                     { $$ = $1; }
    ;

ProcedureParamList
    : ProcedureParamList ',' Expression { $1->AddChild($3); $$ = $1; }
    | ProcedureParamList ','    { PSParseNode* p; SET(p, builder->CreateParameterNode(true)); $1->AddChild(p); $$ = $1; }
    | '(' Expression            { SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {$2})); }
    | '('                       { PSParseNode* p; SET(p, builder->CreateParameterNode(true)); SET($$, builder->CreateNonTerminalNode(PS_NT_PARAMETER_LIST, {p})); }
    ;

ProcedureRetVal
    : DynamicParameter T_EQ     { $$ = $1; }
    ;

/* ---- GRANT and REVOKE ---- */

GrantStmt
    : T_GRANT Privileges T_ON ObjectName T_TO GranteeList WithGrantOption_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_GRANT_STATEMENT, {$2, $4, $6})); }
    ;

Privileges
    : T_ALL T_PRIVILEGES        { SET($$, builder->CreateFlagNode(PS_NT_PRIVILEGES, PS_FLAG_ALL_PRIVILEGES)); }
    | ActionList                { $$ = $1; }
    ;

ActionList
    : Action                    { SET($$, builder->CreateNonTerminalNode(PS_NT_ACTION_LIST, {$1})); }
    | ActionList ',' Action     { $1->AddChild($3); $$ = $1; }
    ;

Action
    : T_SELECT                  { SET($$, builder->CreateFlagNode(PS_NT_ACTION_TYPE, PS_FLAG_SELECT)); }
    | T_DELETE                  { SET($$, builder->CreateFlagNode(PS_NT_ACTION_TYPE, PS_FLAG_DELETE)); }
    | T_INSERT PrivilegeColumnList_Opt      { SET($$, builder->CreateNonTerminalNode(PS_NT_INSERT_ACTION, {$2})); }
    | T_UPDATE PrivilegeColumnList_Opt      { SET($$, builder->CreateNonTerminalNode(PS_NT_UPDATE_ACTION, {$2})); }
    | T_REFERENCES PrivilegeColumnList_Opt  { SET($$, builder->CreateNonTerminalNode(PS_NT_REFERENCES_ACTION, {$2})); }
    | T_USAGE                   { SET($$, builder->CreateFlagNode(PS_NT_ACTION_TYPE, PS_FLAG_USAGE)); }
    ;

PrivilegeColumnList_Opt
    : '(' ColumnNameList ')'    { $$ = $2; }
    | Empty                     { $$ = $1; }
    ;

ObjectName
    : TableName                 { $$ = $1; }
    | T_TABLE TableName         { $$ = $2; }
    ;

GranteeList
    : Grantee                   { SET($$, builder->CreateNonTerminalNode(PS_NT_GRANTEE_LIST, {$1})); }
    | GranteeList ',' Grantee   { $1->AddChild($3); $$ = $1; }
    ;

Grantee
    : T_PUBLIC                  { SET($$, builder->CreateFlagNode(PS_NT_GRANTEE, PS_FLAG_PUBLIC)); }
    | AuthorizationIdentifier   { SET($$, builder->CreateNonTerminalNode(PS_NT_GRANTEE, {$1})); }
    ;

AuthorizationIdentifier
    : Identifier                { $$ = $1; }
    ;

WithGrantOption_Opt
    : T_WITH T_GRANT T_OPTION   { }
    | Empty                     { }
    ;

RevokeStmt
    : T_REVOKE GrantOptionFor_Opt Privileges T_ON ObjectName T_FROM GranteeList DropBehavior
        { SET($$, builder->CreateNonTerminalNode(PS_NT_REVOKE_STATEMENT, {$3, $5, $7, $8})); }
    ;

GrantOptionFor_Opt
    : T_GRANT T_OPTION T_FOR    { }
    | Empty                     { }
    ;

/* ---- UPDATE and MERGE ---- */

UpdateStmtSearched
    : T_UPDATE TableName T_SET SetClauseList WhereSearchCond_Opt
        { SET($$, builder->CreateNonTerminalNode(PS_NT_UPDATE_STATEMENT_SEARCHED, {$2, $4, $5})); }
    ;

SetClauseList
    : SetClause                 { SET($$, builder->CreateNonTerminalNode(PS_NT_SET_CLAUSE_LIST, {$1})); }
    | SetClauseList ',' SetClause   { $1->AddChild($3); $$ = $1; }
    ;

SetClause
    : ColumnName T_EQ UpdateSource  { SET($$, builder->CreateNonTerminalNode(PS_NT_EQUALS_OP, {$1, $3})); }
    ;

UpdateSource
    : Expression                { $$ = $1; }
    | T_DEFAULT                 { SET($$, builder->CreateFlagNode(PS_NT_UPDATE_SOURCE, PS_FLAG_DEFAULT)); }
    ;

MergeStmt
    : T_MERGE T_INTO TableName CorrelationSpec_Opt T_USING TablePrimary T_ON SearchCondition MergeOperationSpec
        { SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_STATEMENT, {$3, $4, $6, $8, $9})); }
    ;

CorrelationSpec_Opt
    : CorrelationSpec           { $$ = $1; }
    | Empty                     { $$ = $1; }
    ;

MergeOperationSpec
    : MergeWhenMatchedClause
        { PSParseNode* n1; SET(n1, builder->CreateNullNode()); SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_OPERATION_SPECIFICATION, {$1, n1})); }
    | MergeWhenNotMatchedClause
        { PSParseNode* n0; SET(n0, builder->CreateNullNode()); SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_OPERATION_SPECIFICATION, {n0, $1})); }
    | MergeWhenMatchedClause MergeWhenNotMatchedClause
        { SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_OPERATION_SPECIFICATION, {$1, $2})); }
    | MergeWhenNotMatchedClause MergeWhenMatchedClause
        { SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_OPERATION_SPECIFICATION, {$2, $1})); }
    ;

MergeWhenMatchedClause
    : T_WHEN T_MATCHED T_THEN T_UPDATE T_SET SetClauseList
        { SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_WHEN_MATCHED_CLAUSE, {$6})); }
    ;

MergeWhenNotMatchedClause
    : T_WHEN T_NOT T_MATCHED T_THEN T_INSERT DerivedColumnList_Opt T_VALUES '(' RowValueConstructorList ')'
        { SET($$, builder->CreateNonTerminalNode(PS_NT_MERGE_WHEN_NOT_MATCHED_CLAUSE, {$6, $9})); }
    ;

%%
