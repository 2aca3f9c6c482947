#include "Parser/PSRootParseNode.h"

namespace Simba {
namespace SQLEngine {

PSRootParseNode::PSRootParseNode(PSNonTerminalParseNode* in_root, std::vector<PSParseNode*>&& in_nodes)
    : m_root(in_root), m_nodes(std::move(in_nodes))
{
}

PSRootParseNode::~PSRootParseNode()
{
    m_root = nullptr;
    for (PSParseNode* node : m_nodes) {
        delete node;
    }
}

}  // namespace SQLEngine
}  // namespace Simba
