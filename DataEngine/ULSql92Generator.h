#pragma once
// The driver's SQL-92 generator: the base generator's output in the server's
// dialect. Outer-join escapes lose the escape, CURRENT_TIMESTAMP is written
// without parentheses, the function char is written as chr, and timestamp
// literals lose the keyword TIMESTAMP. Row limits are written as LIMIT.
#include "Parser/PSSql92Generator.h"

namespace Simba {
namespace RurevEduve {

class ULSql92Generator : public Simba::SQLEngine::PSSql92Generator {
public:
    ULSql92Generator(bool in_flag, bool in_useLimit);
    virtual ~ULSql92Generator();

    virtual Simba::Support::simba_wstring GenerateOuterJoinEscape(Simba::SQLEngine::PSNonTerminalParseNode* in_node);
    virtual Simba::Support::simba_wstring GenerateScalarOrAggrFn(Simba::SQLEngine::PSNonTerminalParseNode* in_node);
    virtual Simba::Support::simba_wstring GenerateTimestampLiteral(Simba::SQLEngine::PSNonTerminalParseNode* in_node);

protected:
    // None of the operations above is written in place.
    virtual bool WritesInPlace() const;
};

}  // namespace RurevEduve
}  // namespace Simba
