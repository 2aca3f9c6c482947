// Shared helpers of the parser tests: connection properties, parsing, tree dumps.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Parser/ParseSqlStatement.h"
#include "Parser/PSParseNodes.h"

namespace ParserTest {

using Simba::Support::AttributeData;
using Simba::Support::simba_wstring;
namespace SE = Simba::SQLEngine;

// The connection properties the parser reads, with the values this driver's
// connections report (identifier 255, catalog/column/table 128, schema 256).
class Properties {
public:
    Properties();
    void Set(Simba::Support::simba_int32 in_id, Simba::Support::simba_uint32 in_value);
    void SetText(Simba::Support::simba_int32 in_id, const std::string& in_value);
    void Remove(Simba::Support::simba_int32 in_id);
    SE::PSParserLimits::PropertyReader Reader() const;

private:
    std::map<Simba::Support::simba_int32, std::shared_ptr<AttributeData>> m_values;
};

// Compact text of a tree: KIND[children], null, id(x)/qid(x), lit<type>(text),
// flag(KIND:value), fn(name), ?index / ?omitted, ilit<type>(text,lead,frac),
// itype<type>(lead,frac).
std::string Dump(const SE::PSParseNode* in_node);

std::string Narrow(const simba_wstring& in_text);

// What a failed parse raised.
struct Failure {
    bool failed = false;
    bool isEngineException = false;
    int diagState = 0;
    int component = 0;
    std::string key;
    std::vector<std::string> params;
};

// Parses with the given properties; the tree dump or the failure.
std::string ParseToDump(const std::string& in_sql, const Properties& in_props = Properties(),
                        bool in_limitsOnly = false);
Failure ParseFailure(const std::string& in_sql, const Properties& in_props = Properties(), bool in_limitsOnly = false);

}  // namespace ParserTest
