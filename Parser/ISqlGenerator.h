#pragma once
// Interface of a generator that writes a parse tree back as SQL text.
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_wstring;

class PSRootParseNode;

class ISqlGenerator {
public:
    virtual ~ISqlGenerator() {}

    // The text of the tree given to SetParseTree.
    virtual simba_wstring GenerateSql() = 0;

    // Sets the tree to generate (not owned).
    virtual void SetParseTree(PSRootParseNode* in_tree) = 0;
};

}  // namespace SQLEngine
}  // namespace Simba
