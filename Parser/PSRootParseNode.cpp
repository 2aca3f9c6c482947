// PSRootParseNode: takes over a parse's nodes and memory and destroys them
// with the tree.
#include "Parser/PSRootParseNode.h"

namespace Simba {
namespace SQLEngine {

PSRootParseNode::PSRootParseNode(PSNonTerminalParseNode* in_root, std::vector<PSParseNode*>&& in_nodes,
                                 PSArena&& in_memory, bool in_holdsParameter)
    : m_root(in_root), m_holdsParameter(in_holdsParameter), m_nodes(std::move(in_nodes)), m_memory(std::move(in_memory))
{}

PSRootParseNode::~PSRootParseNode()
{
    m_root = nullptr;
    // A nonterminal's destructor called without a virtual call.
    for (PSParseNode* node : m_nodes) {
        if (node->IsNonTerminalNode()) {
            static_cast<PSNonTerminalParseNode*>(node)->PSNonTerminalParseNode::~PSNonTerminalParseNode();
        } else {
            node->~PSParseNode();
        }
    }
    PSKeepNodeList(std::move(m_nodes));
}

}  // namespace SQLEngine
}  // namespace Simba
