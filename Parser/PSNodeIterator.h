// Walks the children of one node in order.
#pragma once

#include "Parser/PSParseNode.h"

namespace Simba {
namespace SQLEngine {

class PSNodeIterator {
public:
    explicit PSNodeIterator(PSParseNode* in_node);

    // True while a child is left; the child count is read anew every time.
    bool HasMore() const;
    // The next child; past the last one raises InvalidOperation.
    PSParseNode* GetNext();

private:
    simba_uint64 m_position;
    PSParseNode* m_node;
};

}  // namespace SQLEngine
}  // namespace Simba
