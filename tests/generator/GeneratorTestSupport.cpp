// The generator tests' helpers: parse under the driver's limits, generate the
// text, and build small trees by hand.
#include "tests/generator/GeneratorTestSupport.h"

#include <map>
#include <stdexcept>

#include "Kit/Support/AttributeData.h"
#include "Parser/PSNonTerminalMaps.h"
#include "Parser/ParseSqlStatement.h"

namespace GeneratorTest {

using Simba::Support::AttributeData;

namespace {

// The limits a driver connection reports: identifier length 255; catalog,
// column and table names 128; schema names 256; no keywords; no other limit.
class DriverLimits {
public:
    // Each property the parser may ask for is stored once, keyed by its id, and the map is only
    // read after this constructor returns; reset on a new map entry creates it and takes ownership
    // of the data.
    DriverLimits()
    {
        // All fourteen ids in this list get the same unsigned 32-bit zero.
        for (simba_int32 id : {65, 67, 69, 70, 71, 72, 73, 75, 77, 78, 79, 82, 84, 85}) {
            m_values[id].reset(AttributeData::MakeNewUInt32AttributeData(0));
        }
        m_values[62].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("")));
        m_values[80].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("N")));
        // The name limits are stored as 16-bit values, while the list above holds 32-bit ones, so
        // each property keeps the width it was made with.
        m_values[66].reset(AttributeData::MakeNewUInt16AttributeData(128));
        m_values[68].reset(AttributeData::MakeNewUInt16AttributeData(128));
        m_values[83].reset(AttributeData::MakeNewUInt16AttributeData(128));
        m_values[81].reset(AttributeData::MakeNewUInt16AttributeData(256));
        m_values[76].reset(AttributeData::MakeNewUInt16AttributeData(255));
    }

    // Uses find rather than operator[], so a lookup never inserts into the const map; an id left
    // out, such as 74, throws std::out_of_range instead of returning null.
    const AttributeData* Get(simba_int32 in_id) const
    {
        auto it = m_values.find(in_id);
        if (it == m_values.end()) { throw std::out_of_range("connection property not set"); }
        return it->second.get();
    }

private:
    // Owns every AttributeData, so the raw pointers Get hands out stay valid while the map lives.
    std::map<simba_int32, std::unique_ptr<AttributeData>> m_values;
};

}  // namespace

const AttributeData* DriverLimitProperty(simba_int32 in_id)
{
    // Built once on the first call, with thread-safe initialisation, and kept until program exit,
    // so the pointers given to the parser outlive every test.
    static const DriverLimits limits;
    return limits.Get(in_id);
}

std::unique_ptr<PSRootParseNode> Parse(const std::string& in_sql)
{
    // The parser gets the address of DriverLimitProperty, so every property it reads comes from
    // the one DriverLimits table; the raw result is wrapped so the caller owns the tree.
    return std::unique_ptr<PSRootParseNode>(ParseSqlStatement(&DriverLimitProperty, simba_wstring(in_sql), false));
}

std::string Utf8(const simba_wstring& in_text) { return in_text.GetAsUTF8(); }

std::string Generate(PSSql92Generator& in_generator, const std::string& in_sql)
{
    std::unique_ptr<PSRootParseNode> tree = Parse(in_sql);
    // When no tree comes back, the result is an empty string, so a case whose SQL does not parse
    // fails as a mismatch against empty text.
    if (!tree) { return std::string(); }
    // The tree stays alive until this return, which covers the generator's whole walk from the
    // root; UTF-8 output lets tests compare against narrow literals.
    return Utf8(in_generator.GenerateSqlStatement(tree->GetRoot()));
}

// Runs in every pool's constructor, before any node of that pool exists.
NodePool::NodePool() { BuildNonTerminalNameMaps(); }

// Children are appended in vector order, so a child's position in in_children is its child index;
// the default {} gives a node with no children.
PSNonTerminalParseNode* NodePool::NT(PSNonTerminalType in_kind, std::vector<PSParseNode*> in_children)
{
    // The node is registered before its children are attached; every node a pool creates is held
    // in m_nodes and deleted with the pool.
    PSNonTerminalParseNode* node = Keep(new PSNonTerminalParseNode(in_kind));
    for (PSParseNode* child : in_children) { node->AddChild(child); }
    return node;
}

PSParseNode* NodePool::Null() { return Keep(new PSNullParseNode()); }

PSParseNode* NodePool::Ident(const char* in_text, bool in_quoted)
{
    return Keep(new PSIdentifierParseNode(simba_wstring(in_text), in_quoted));
}

PSParseNode* NodePool::Lit(const char* in_text, PSLiteralType in_type)
{
    return Keep(new PSLiteralParseNode(simba_wstring(in_text), in_type));
}

PSParseNode* NodePool::Flag(PSNonTerminalType in_kind, PSFlagType in_value)
{
    return Keep(new PSFlagParseNode(in_kind, in_value));
}

PSParseNode* NodePool::Fn(const char* in_name) { return Keep(new PSScalarOrAggrFnParseNode(simba_wstring(in_name))); }

PSParseNode* NodePool::Param(unsigned in_index)
{
    // The index is narrowed to 16 bits, so values above 65535 wrap: 65537 becomes 1.
    return Keep(new PSParameterParseNode(static_cast<simba_uint16>(in_index), false));
}

// in_limit becomes the second of seven children, and every other optional slot holds a Null()
// node, so the statement always has exactly seven children in the order NT keeps.
PSNonTerminalParseNode* NodePool::SimpleSelect(PSParseNode* in_limit)
{
    PSParseNode* column = NT(PS_NT_COLUMN_REFERENCE, {Null(), Null(), Null(), Ident("a")});
    PSParseNode* list = NT(PS_NT_SELECT_LIST, {NT(PS_NT_DERIVED_COLUMN, {column, Null()})});
    PSParseNode* table =
        NT(PS_NT_TABLE_REFERENCE,
           {NT(PS_NT_TABLE_NAME, {NT(PS_NT_SCHEMA_NAME, {Null(), Null()}), Ident("t")}), Null(), Null()});
    PSParseNode* from = NT(PS_NT_TABLE_REFERENCE_LIST, {table});
    return NT(PS_NT_SELECT_STATEMENT, {Null(), in_limit, list, from, Null(), Null(), Null()});
}

}  // namespace GeneratorTest
