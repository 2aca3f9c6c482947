// PSNodeIterator: HasMore and GetNext over a node's children.
#include "Parser/PSNodeIterator.h"

#include "Parser/SEErrors.h"

namespace Simba {
namespace SQLEngine {

PSNodeIterator::PSNodeIterator(PSParseNode* in_node) : m_position(0), m_node(in_node)
{
    // Rejecting null here lets HasMore and GetNext use m_node without checking it again.
    if (in_node == nullptr) { ThrowInvalidArgument("PSNodeIterator", 41); }
}

bool PSNodeIterator::HasMore() const { return m_position < m_node->GetChildCount(); }

PSParseNode* PSNodeIterator::GetNext()
{
    if (!HasMore()) { ThrowInvalidOperation("GetNext", "PSNodeIterator", 33); }
    PSParseNode* child = m_node->GetChild(m_position);
    // The position moves only after GetChild returns, so a throwing GetChild leaves the iterator
    // on the same child.
    ++m_position;
    return child;
}

}  // namespace SQLEngine
}  // namespace Simba
