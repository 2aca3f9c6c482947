#pragma once
// Helpers of the generator tests: parsing a statement under the driver's
// connection limits, generating it, and building small trees by hand.
#include <memory>
#include <string>
#include <vector>

#include "Kit/Support/AttributeData.h"
#include "Parser/PSParseNodes.h"
#include "Parser/PSSql92Generator.h"

namespace GeneratorTest {

using Simba::Support::simba_wstring;
using namespace Simba::SQLEngine;

// The connection properties a driver connection reports for the parser's
// limits; throws for an id it does not hold.
const Simba::Support::AttributeData* DriverLimitProperty(simba_int32 in_id);

// Parses a statement with the limits a driver connection reports.
std::unique_ptr<PSRootParseNode> Parse(const std::string& in_sql);

// The generated text of a statement, through the given generator.
std::string Generate(PSSql92Generator& in_generator, const std::string& in_sql);

// Nodes built by hand, deleted with the pool.
class NodePool {
public:
    NodePool();

    PSNonTerminalParseNode* NT(PSNonTerminalType in_kind, std::vector<PSParseNode*> in_children = {});
    PSParseNode* Null();
    PSParseNode* Ident(const char* in_text, bool in_quoted = false);
    PSParseNode* Lit(const char* in_text, PSLiteralType in_type);
    PSParseNode* Flag(PSNonTerminalType in_kind, PSFlagType in_value);
    PSParseNode* Fn(const char* in_name);
    PSParseNode* Param(unsigned in_index);

    // SELECT_STATEMENT[null, limit, SELECT_LIST[column a], FROM t, null, null, null].
    PSNonTerminalParseNode* SimpleSelect(PSParseNode* in_limit);

private:
    template<class T> T* Keep(T* in_node)
    {
        m_nodes.emplace_back(in_node);
        return in_node;
    }
    std::vector<std::unique_ptr<PSParseNode>> m_nodes;
};

std::string Utf8(const simba_wstring& in_text);

}  // namespace GeneratorTest
