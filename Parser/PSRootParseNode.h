// The result of a successful parse: the root of the tree and every node the
// parse created, which the holder owns and destroys with their memory.
#pragma once

#include <vector>

#include "Parser/PSArena.h"
#include "Parser/PSParseNode.h"

namespace Simba {
namespace SQLEngine {

class PSParseTreeBuilder;

class PSRootParseNode {
public:
    ~PSRootParseNode();

    PSNonTerminalParseNode* GetRoot() const { return m_root; }
    const std::vector<PSParseNode*>& GetNodeList() const { return m_nodes; }
    // True when the tree holds a parameter node: a "?" marker or an omitted
    // procedure argument.
    bool HoldsParameter() const { return m_holdsParameter; }

    PSRootParseNode(const PSRootParseNode&) = delete;
    PSRootParseNode& operator=(const PSRootParseNode&) = delete;

private:
    friend class PSParseTreeBuilder;
    PSRootParseNode(PSNonTerminalParseNode* in_root, std::vector<PSParseNode*>&& in_nodes, PSArena&& in_memory,
                    bool in_holdsParameter);

    PSNonTerminalParseNode* m_root;
    bool m_holdsParameter;
    std::vector<PSParseNode*> m_nodes;
    // Where the nodes live.
    PSArena m_memory;
};

}  // namespace SQLEngine
}  // namespace Simba
