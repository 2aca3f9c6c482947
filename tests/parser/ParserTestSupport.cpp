// The parser tests' helpers: connection properties for the limits, parsing
// one statement, and tree dumps.
#include "ParserTestSupport.h"

#include <stdexcept>

#include "Parser/SEErrors.h"

namespace ParserTest {

using namespace Simba::SQLEngine;

// Every id that a later Set call overwrites already holds a zero of the width Set will choose. The
// five ids looped as 32-bit here are exactly the five that Set treats as wide, so each id keeps
// one width for its whole life.
Properties::Properties()
{
    // Text-valued properties are stored as wide strings through SetText.
    SetText(62, "");
    SetText(80, "N");
    for (int id : {65, 67, 77, 79, 82}) { m_values[id].reset(AttributeData::MakeNewUInt32AttributeData(0)); }
    for (int id : {66, 68, 69, 70, 71, 72, 73, 75, 76, 78, 81, 83, 84, 85}) {
        m_values[id].reset(AttributeData::MakeNewUInt16AttributeData(0));
    }
    // These non-zero values replace the zeros stored above. 256 still fits the 16-bit width that
    // Set uses for id 81, so it is stored unchanged.
    Set(76, 255);
    Set(66, 128);
    Set(68, 128);
    Set(83, 128);
    Set(81, 256);
}

// The width comes from the id, not from the value. For a 16-bit id the value is cut to its low 16
// bits, so Set(66, 65536) stores 0.
void Properties::Set(Simba::Support::simba_int32 in_id, Simba::Support::simba_uint32 in_value)
{
    const bool wide = in_id == 65 || in_id == 67 || in_id == 77 || in_id == 79 || in_id == 82;
    m_values[in_id].reset(
        wide ? AttributeData::MakeNewUInt32AttributeData(in_value)
             : AttributeData::MakeNewUInt16AttributeData(static_cast<Simba::Support::simba_uint16>(in_value)));
}

void Properties::SetText(Simba::Support::simba_int32 in_id, const std::string& in_value)
{
    m_values[in_id].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring(in_value)));
}

// An erased id makes the Reader lookup throw, which lets a test see how parsing reacts to a
// missing property.
void Properties::Remove(Simba::Support::simba_int32 in_id) { m_values.erase(in_id); }

PSParserLimits::PropertyReader Properties::Reader() const
{
    // The closure gets its own copy of the map, so the reader outlives this object. Later Set or
    // Remove calls replace or drop entries only in this object's map. The copy keeps sharing the
    // old AttributeData objects through its shared pointers.
    auto values = m_values;
    return [values](Simba::Support::simba_int32 in_id) -> const AttributeData* {
        auto it = values.find(in_id);
        if (it == values.end()) {
            // The exception carries key DSIConnPropNotFound and the id as its one parameter. If it
            // reaches ParseToDump, the result reads like "ERROR DSIConnPropNotFound [62]".
            throw Simba::Support::ErrorException(63, 2, simba_wstring("DSIConnPropNotFound"),
                                                 {simba_wstring::IntToString(in_id)});
        }
        // The pointer stays valid as long as the closure's copy of the map holds the shared
        // pointer.
        return it->second.get();
    };
}

std::string Narrow(const simba_wstring& in_text) { return in_text.GetAsUTF8(); }

namespace {

std::string KindName(PSNonTerminalType in_kind)
{
    // The table is built once from the X-macro include, mapping each kind value to its enumerator
    // name. If two entries share a value, the map keeps the first.
    static const std::map<int, std::string> names = {
#define PS_NT_KIND(name, value, sql) {value, #name},
#define PS_NT_FLAG_KIND(name, value) {value, #name},
#include "Parser/PSNonTerminalTypes.def"
#undef PS_NT_KIND
#undef PS_NT_FLAG_KIND
    };
    auto it = names.find(in_kind);
    // A kind missing from the table prints as "?" followed by its number, for example "?999", so a
    // dump never stops on it.
    return it == names.end() ? "?" + std::to_string(in_kind) : it->second;
}

void DumpInto(const PSParseNode* in_node, std::string& out, int in_depth)
{
    // Past depth 500 this throws std::runtime_error. ParseToDump catches only ErrorException, so
    // the error leaves the helper.
    if (in_depth > 500) { throw std::runtime_error("tree too deep to dump"); }
    // There is no default case, so a data type not listed here adds nothing to the text.
    switch (in_node->GetDataType()) {
    case PS_DT_NONTERMINAL: {
        out += KindName(in_node->GetNonTerminalType());
        out += '[';
        for (simba_uint64 i = 0; i < in_node->GetChildCount(); ++i) {
            // Children are separated by ", ". A node with an identifier child a and a null child
            // dumps as KIND[id(a), null].
            if (i != 0) { out += ", "; }
            DumpInto(in_node->GetChild(i), out, in_depth + 1);
        }
        out += ']';
        break;
    }
    case PS_DT_IDENTIFIER: {
        auto id = static_cast<const PSIdentifierParseNode*>(in_node);
        out += (id->IsQuoted() ? "qid(" : "id(") + Narrow(id->GetStringValue()) + ")";
        break;
    }
    case PS_DT_NULL: out += "null"; break;
    case PS_DT_FLAG:
        // Flag nodes name their kind through the same table and append the numeric flag value.
        out += "flag(" + KindName(in_node->GetNonTerminalType()) + ":" + std::to_string(in_node->GetFlagValue()) + ")";
        break;
    case PS_DT_SCALARORAGGRFN: out += "fn(" + Narrow(in_node->GetStringValue()) + ")"; break;
    case PS_DT_LITERAL:
        out += "lit" + std::to_string(in_node->GetLiteralType()) + "(" + Narrow(in_node->GetStringValue()) + ")";
        break;
    case PS_DT_PARAMETER: {
        auto p = static_cast<const PSParameterParseNode*>(in_node);
        // A named parameter prints only as "?omitted", without its name. An unnamed one prints its
        // index, for example "?1".
        out += p->IsNamed() ? std::string("?omitted") : "?" + std::to_string(p->GetIndex());
        break;
    }
    case PS_DT_INTERVAL_LITERAL: {
        auto n = static_cast<const PSIntervalLiteralParseNode*>(in_node);
        out += "ilit" + std::to_string(n->GetLiteralType()) + "(" + Narrow(n->GetStringValue()) + "," +
               std::to_string(n->GetLeadingPrecision()) + "," + std::to_string(n->GetFractionalSecondsPrecision()) +
               ")";
        break;
    }
    case PS_DT_INTERVAL_DATATYPE: {
        auto n = static_cast<const PSIntervalDataTypeParseNode*>(in_node);
        out += "itype" + std::to_string(n->GetIntervalDataType()) + "(" + std::to_string(n->GetLeadingPrecision()) +
               "," + std::to_string(n->GetFractionalSecondsPrecision()) + ")";
        break;
    }
    }
}

}  // namespace

std::string Dump(const PSParseNode* in_node)
{
    // This is the same text ParseToDump returns when the parser gives no root, so the two cases
    // look alike in a dump.
    if (in_node == nullptr) { return "<none>"; }
    std::string out;
    DumpInto(in_node, out, 0);
    return out;
}

// The result is either the tree dump or "ERROR key" followed by one " [param]" per message
// parameter. Only ErrorException is turned into text.
std::string ParseToDump(const std::string& in_sql, const Properties& in_props, bool in_limitsOnly)
{
    try {
        std::unique_ptr<PSRootParseNode> root(
            ParseSqlStatement(in_props.Reader(), simba_wstring(in_sql), in_limitsOnly));
        return root ? Dump(root->GetRoot()) : "<none>";
    } catch (const Simba::Support::ErrorException& e) {
        std::string text = "ERROR " + Narrow(e.GetMessageKey());
        for (const auto& p : e.GetMessageParams()) { text += " [" + Narrow(p) + "]"; }
        return text;
    }
}

// A successful parse discards the tree and returns a default Failure with failed false.
Failure ParseFailure(const std::string& in_sql, const Properties& in_props, bool in_limitsOnly)
{
    Failure failure;
    try {
        std::unique_ptr<PSRootParseNode> root(
            ParseSqlStatement(in_props.Reader(), simba_wstring(in_sql), in_limitsOnly));
    } catch (const SESqlEngineException& e) {
        failure.failed = true;
        failure.isEngineException = true;
        failure.diagState = e.GetDiagState();
        failure.component = e.GetComponentId();
        failure.key = Narrow(e.GetMessageKey());
        for (const auto& p : e.GetMessageParams()) { failure.params.push_back(Narrow(p)); }
    } catch (const Simba::Support::ErrorException& e) {
        failure.failed = true;
        failure.diagState = e.GetDiagState();
        failure.component = e.GetComponentId();
        failure.key = Narrow(e.GetMessageKey());
        for (const auto& p : e.GetMessageParams()) { failure.params.push_back(Narrow(p)); }
    }
    return failure;
}

}  // namespace ParserTest
