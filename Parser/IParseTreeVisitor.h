#pragma once
// Visitor over the parse-tree node classes: one operation per node class.
// Each node's Accept calls the operation of its own class.

namespace Simba {
namespace SQLEngine {

class PSNonTerminalParseNode;
class PSNullParseNode;
class PSFlagParseNode;
class PSIdentifierParseNode;
class PSParameterParseNode;
class PSLiteralParseNode;
class PSIntervalLiteralParseNode;
class PSIntervalDataTypeParseNode;
class PSScalarOrAggrFnParseNode;

class IParseTreeVisitor {
public:
    virtual ~IParseTreeVisitor() {}

    virtual void VisitNonTerminalParseNode(PSNonTerminalParseNode* in_node) = 0;
    virtual void VisitNullParseNode(PSNullParseNode* in_node) = 0;
    virtual void VisitFlagParseNode(PSFlagParseNode* in_node) = 0;
    virtual void VisitIdentifierParseNode(PSIdentifierParseNode* in_node) = 0;
    virtual void VisitParameterParseNode(PSParameterParseNode* in_node) = 0;
    virtual void VisitLiteralParseNode(PSLiteralParseNode* in_node) = 0;
    virtual void VisitIntervalLiteralParseNode(PSIntervalLiteralParseNode* in_node) = 0;
    virtual void VisitIntervalDataTypeParseNode(PSIntervalDataTypeParseNode* in_node) = 0;
    virtual void VisitScalarOrAggrFnParseNode(PSScalarOrAggrFnParseNode* in_node) = 0;
};

}  // namespace SQLEngine
}  // namespace Simba
