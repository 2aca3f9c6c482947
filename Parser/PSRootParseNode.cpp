#include "Parser/PSRootParseNode.h"

namespace Simba {
namespace SQLEngine {

PSRootParseNode::PSRootParseNode(PSNonTerminalParseNode* in_root, std::vector<PSParseNode*>&& in_nodes,
                                 PSArena&& in_memory)
    : m_root(in_root), m_nodes(std::move(in_nodes)), m_memory(std::move(in_memory))
{}

PSRootParseNode::~PSRootParseNode()
{
    m_root = nullptr;
    for (PSParseNode* node : m_nodes) { node->~PSParseNode(); }
    PSKeepNodeList(std::move(m_nodes));
}

}  // namespace SQLEngine
}  // namespace Simba
