// libFuzzer target: any bytes as a statement (UTF-8) through ParseSqlStatement,
// under the limits this driver's connections report, then the driver's
// generator. Every outcome must be a tree or an SQL-engine/kit exception, and
// every text the generator writes (the text that would be sent) must parse
// again, with one exemption (LeftOperandLimits), and be the text a subclass
// that replaces nothing writes (every construct through its operation, none
// in place); written with its chains flat, it must read again to the same
// tree. The bytes, and the bytes with ";\f -- c" after them, then go through
// the rewrite as the driver runs it (RewriteStatement): each gives a refusal,
// the text as written, or a text that parses again (the same exemption), and
// both the same text where the first is rewritten. An input that begins
// with the chain marker stands for a statement of a chain too long for its
// text to nest (ChainStatement), checked the same way. Crashes, leaks and
// sanitizer reports fail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataEngine/ULSql92Generator.h"
#include "DataEngine/ULStatementRewrite.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Parser/PSParseNodes.h"
#include "Parser/PSSql92Generator.h"
#include "Parser/ParseSqlStatement.h"

namespace {

using Simba::SQLEngine::PS_MAX_TEXT_NESTING;
using Simba::SQLEngine::PSTextNesting;
using Simba::Support::AttributeData;
using Simba::Support::simba_int32;
using Simba::Support::simba_wstring;

const std::map<simba_int32, std::unique_ptr<AttributeData>>& Properties()
{
    static const auto* properties = [] {
        auto* map = new std::map<simba_int32, std::unique_ptr<AttributeData>>();
        (*map)[62].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("FOO,BAR")));
        (*map)[80].reset(AttributeData::MakeNewWStringAttributeData(simba_wstring("N")));
        for (simba_int32 id : {65, 67, 77, 79, 82}) { (*map)[id].reset(AttributeData::MakeNewUInt32AttributeData(0)); }
        for (simba_int32 id : {66, 68, 69, 70, 71, 72, 73, 75, 78, 81, 83, 84, 85}) {
            (*map)[id].reset(AttributeData::MakeNewUInt16AttributeData(0));
        }
        (*map)[76].reset(AttributeData::MakeNewUInt16AttributeData(255));
        (*map)[66].reset(AttributeData::MakeNewUInt16AttributeData(128));
        (*map)[68].reset(AttributeData::MakeNewUInt16AttributeData(128));
        (*map)[83].reset(AttributeData::MakeNewUInt16AttributeData(128));
        (*map)[81].reset(AttributeData::MakeNewUInt16AttributeData(256));
        return map;
    }();
    return *properties;
}

// The exemption: a row limit (LIMIT or TOP) of a select that is the left
// operand of a set operation is written inside that select's parentheses,
// "((SELECT ... LIMIT n) UNION ALL (SELECT ...))", the form a server reads
// and the only one that keeps the limit on that operand. The grammar takes a
// LIMIT inside the parentheses of a set operation's right operand only, so
// such a text cannot be parsed again. These are the limit nodes of that form.
std::set<const Simba::SQLEngine::PSParseNode*> LeftOperandLimits(Simba::SQLEngine::PSParseNode* in_root)
{
    using namespace Simba::SQLEngine;
    std::set<const PSParseNode*> limits;
    std::vector<PSParseNode*> pending{in_root};
    while (!pending.empty()) {
        PSParseNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr || node->GetDataType() != PS_DT_NONTERMINAL) { continue; }
        if (IsSetOperator(node) && node->GetChildCount() == 2) {
            PSParseNode* left = node->GetChild(PS_BINARY_LEFT);
            if (left->GetDataType() == PS_DT_NONTERMINAL && left->GetNonTerminalType() == PS_NT_SELECT_STATEMENT &&
                left->GetChild(PS_SELECT_STATEMENT_LIMIT)->GetDataType() != PS_DT_NULL) {
                limits.insert(left->GetChild(PS_SELECT_STATEMENT_LIMIT));
            }
        }
        for (simba_uint64 i = 0; i < node->GetChildCount(); ++i) { pending.push_back(node->GetChild(i)); }
    }
    return limits;
}

// The driver's generator, writing nothing for the exempted limits.
class WithoutLimits : public Simba::RurevEduve::ULSql92Generator {
public:
    explicit WithoutLimits(const std::set<const Simba::SQLEngine::PSParseNode*>& in_limits)
        : ULSql92Generator(true, true), m_limits(in_limits)
    {}
    simba_wstring GenerateSelectLimit(Simba::SQLEngine::PSNonTerminalParseNode* in_node) override
    {
        if (m_limits.count(in_node) != 0) { return simba_wstring(u""); }
        return ULSql92Generator::GenerateSelectLimit(in_node);
    }

private:
    const std::set<const Simba::SQLEngine::PSParseNode*>& m_limits;
};

// The driver's generator with no operation of its own: it writes every
// construct through its operation and the visitor.
class PerNodeGenerator : public Simba::RurevEduve::ULSql92Generator {
public:
    PerNodeGenerator() : ULSql92Generator(true, true) {}
};

// True when the exception is the refusal of a tree nested too deeply for
// the thread's stack, which the two ways of writing reach at other depths.
bool IsDepthRefusal(const Simba::Support::ErrorException& in_e)
{
    const std::vector<simba_wstring>& params = in_e.GetMessageParams();
    return !params.empty() && params[0] == simba_wstring("VisitNonTerminalParseNode");
}

// Both ways of writing a tree must give the same text.
void CompareWithPerNode(Simba::SQLEngine::PSParseNode* in_root, const simba_wstring& in_statement,
                        const simba_wstring* in_generated, const Simba::Support::ErrorException* in_failure)
{
    simba_wstring perNode;
    try {
        PerNodeGenerator generator;
        perNode = generator.GenerateSqlStatement(in_root);
    } catch (const Simba::Support::ErrorException& e) {
        if (in_failure != nullptr || IsDepthRefusal(e)) { return; }
        std::fprintf(stderr, "only the per-node generator fails: %s\n  statement: %s\n", e.what(),
                     in_statement.GetAsUTF8().c_str());
        std::abort();
    }
    if (in_failure != nullptr) {
        if (IsDepthRefusal(*in_failure)) { return; }
        std::fprintf(stderr, "only the in-place generator fails: %s\n  statement: %s\n", in_failure->what(),
                     in_statement.GetAsUTF8().c_str());
        std::abort();
    }
    if (perNode != *in_generated) {
        std::fprintf(stderr, "the two generators differ\n  statement: %s\n  in place: %s\n  per node: %s\n",
                     in_statement.GetAsUTF8().c_str(), in_generated->GetAsUTF8().c_str(), perNode.GetAsUTF8().c_str());
        std::abort();
    }
}

[[noreturn]] void Unparsable(const char* in_what, const simba_wstring& in_statement, const simba_wstring& in_generated)
{
    std::fprintf(stderr, "generated text does not parse: %s\n  statement: %s\n  generated: %s\n", in_what,
                 in_statement.GetAsUTF8().c_str(), in_generated.GetAsUTF8().c_str());
    std::abort();
}

using PropertyReader = Simba::SQLEngine::PSParserLimits::PropertyReader;

// The text the driver's generator writes for a tree, written flat or not.
simba_wstring Generated(Simba::SQLEngine::PSParseNode* in_root, bool in_flat)
{
    Simba::RurevEduve::ULSql92Generator generator(true, true);
    generator.SetFlatChains(in_flat);
    return generator.GenerateSqlStatement(in_root);
}

// A text that parses again, as the text written as before does (into
// in_generatedTree), must read to the same tree when its chains are written flat.
void CheckFlat(const PropertyReader& in_reader, bool in_limitsOnly, Simba::SQLEngine::PSParseNode* in_root,
               const simba_wstring& in_statement, const simba_wstring& in_generated,
               const Simba::SQLEngine::PSRootParseNode* in_generatedTree)
{
    simba_wstring flat;
    try {
        flat = Generated(in_root, true);
    } catch (const Simba::Support::ErrorException& e) {
        if (IsDepthRefusal(e)) { return; }
        std::fprintf(stderr, "only the flat text fails: %s\n  statement: %s\n", e.what(),
                     in_statement.GetAsUTF8().c_str());
        std::abort();
    }
    if (flat == in_generated) { return; }
    simba_wstring again;
    simba_wstring flatAgain;
    try {
        if (in_generatedTree == nullptr || in_generatedTree->GetRoot() == nullptr) { return; }
        again = Generated(in_generatedTree->GetRoot(), false);
    } catch (const Simba::Support::ErrorException&) {
        // The tree of the text is too deep to be written again.
        return;
    }
    try {
        std::unique_ptr<Simba::SQLEngine::PSRootParseNode> tree(
            Simba::SQLEngine::ParseSqlStatement(in_reader, flat, in_limitsOnly));
        if (!tree || tree->GetRoot() == nullptr) { Unparsable("no tree", in_statement, flat); }
        flatAgain = Generated(tree->GetRoot(), false);
    } catch (const Simba::Support::ErrorException& e) {
        Unparsable(e.what(), in_statement, flat);
    }
    if (again != flatAgain) {
        std::fprintf(stderr, "the flat text reads to another tree\n  statement: %s\n  text: %s\n  flat: %s\n",
                     in_statement.GetAsUTF8().c_str(), in_generated.GetAsUTF8().c_str(), flat.GetAsUTF8().c_str());
        std::abort();
    }
}

// The tree the rewrite writes for a statement: that of the statement without
// the semicolons and blanks that end it, or without the comments too.
std::unique_ptr<Simba::SQLEngine::PSRootParseNode> RewrittenTree(const PropertyReader& in_reader,
                                                                 const std::string& in_sql)
{
    using namespace Simba::SQLEngine;
    for (std::size_t length : {PSTrimmedLength(in_sql), PSStatementLength(in_sql)}) {
        try {
            return std::unique_ptr<PSRootParseNode>(
                ParseSqlStatement(in_reader, simba_wstring::FromUTF8(in_sql.data(), length), false));
        } catch (const Simba::Support::ErrorException&) {}
    }
    return nullptr;
}

// The rewrite of in_sql: the text sent, or nothing for a refusal. A text
// rewritten must parse again (or be the exempted form, which parses without
// its limits).
bool Rewrite(const PropertyReader& in_reader, const std::string& in_sql, std::string& out_sent)
{
    try {
        out_sent = Simba::RurevEduve::RewriteStatement(nullptr, in_reader, in_sql);
    } catch (const Simba::Support::ErrorException&) {
        return false;
    }
    if (out_sent == in_sql) { return true; }
    const simba_wstring statement = simba_wstring::FromUTF8(in_sql.data(), in_sql.size());
    const simba_wstring sent = simba_wstring::FromUTF8(out_sent.data(), out_sent.size());
    try {
        std::unique_ptr<Simba::SQLEngine::PSRootParseNode> again(
            Simba::SQLEngine::ParseSqlStatement(in_reader, sent, false));
        return true;
    } catch (const Simba::Support::ErrorException& e) {
        std::unique_ptr<Simba::SQLEngine::PSRootParseNode> tree = RewrittenTree(in_reader, in_sql);
        if (!tree || tree->GetRoot() == nullptr) { Unparsable(e.what(), statement, sent); }
        const std::set<const Simba::SQLEngine::PSParseNode*> limits = LeftOperandLimits(tree->GetRoot());
        if (limits.empty()) { Unparsable(e.what(), statement, sent); }
        simba_wstring without;
        try {
            WithoutLimits generator(limits);
            without = generator.GenerateSqlStatement(tree->GetRoot());
            std::unique_ptr<Simba::SQLEngine::PSRootParseNode> again(
                Simba::SQLEngine::ParseSqlStatement(in_reader, without, false));
        } catch (const Simba::Support::ErrorException& f) {
            Unparsable(f.what(), statement, without);
        }
    }
    return true;
}

// The rewrite of the statement and of the statement ended by a semicolon, a
// form feed and a comment: the same text wherever the first is rewritten.
void CheckRewrite(const PropertyReader& in_reader, const std::string& in_sql)
{
    const std::string ended = in_sql + ";\f -- c";
    std::string sent;
    std::string sentEnded;
    const bool rewritten = Rewrite(in_reader, in_sql, sent) && sent != in_sql;
    const bool endedSent = Rewrite(in_reader, ended, sentEnded);
    if (rewritten && (!endedSent || sentEnded != sent)) {
        std::fprintf(stderr,
                     "the rewrite differs with \";\\f -- c\" after the statement\n  statement: %s\n  "
                     "sent: %s\n  sent for it ended: %s\n",
                     in_sql.c_str(), sent.c_str(), endedSent ? sentEnded.c_str() : "(refused)");
        std::abort();
    }
}

// The inputs are short, and the rewrite writes a chain flat only past
// PS_MAX_TEXT_NESTING links. An input MARK HEAD MARK LINK MARK TAIL C0 C1
// (MARK the byte 0x01) is the statement HEAD, then LINK (its first
// kChainLinkBytes) 4,001 + (C0 + 256 * C1) % 100 times, then TAIL: at most
// about 66 KB, checked within the fuzzer's time-out. With fewer marks the
// links are empty. Any other input is the statement itself.
const char kChainMarker = '\x01';
const std::size_t kChainLinkBytes = 15;

std::string ChainStatement(const char* in_data, std::size_t in_size, std::size_t& out_links)
{
    out_links = 0;
    if (in_size < 3 || in_data[0] != kChainMarker) { return std::string(in_data, in_size); }
    const std::string body(in_data + 1, in_size - 3);
    const std::size_t count =
        PS_MAX_TEXT_NESTING + 1 +
        (static_cast<unsigned char>(in_data[in_size - 2]) + 256u * static_cast<unsigned char>(in_data[in_size - 1])) %
            100u;
    const std::size_t first = body.find(kChainMarker);
    const std::size_t second = first == std::string::npos ? first : body.find(kChainMarker, first + 1);
    if (second == std::string::npos) { return body; }
    const std::string link = body.substr(first + 1, std::min(second - first - 1, kChainLinkBytes));
    std::string statement = body.substr(0, first);
    statement.reserve(first + count * link.size() + body.size() - second);
    for (std::size_t i = 0; i < count; ++i) { statement += link; }
    statement.append(body, second + 1, std::string::npos);
    out_links = link.empty() ? 0 : count;
    return statement;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& properties = Properties();
    auto reader = [&properties](simba_int32 id) -> const AttributeData* { return properties.at(id).get(); };
    std::size_t links = 0;
    const std::string sql = ChainStatement(reinterpret_cast<const char*>(data), size, links);
    const simba_wstring statement = simba_wstring::FromUTF8(sql.data(), sql.size());
    CheckRewrite(reader, sql);
    // A chain is checked under the limits only: its text is long to read.
    for (bool limitsOnly : {false, true}) {
        if (limitsOnly && links != 0) { continue; }
        std::unique_ptr<Simba::SQLEngine::PSRootParseNode> root;
        simba_wstring generated;
        try {
            root.reset(Simba::SQLEngine::ParseSqlStatement(reader, statement, limitsOnly));
        } catch (const Simba::Support::ErrorException&) {
            continue;
        }
        if (!root || root->GetRoot() == nullptr) { continue; }
        try {
            Simba::RurevEduve::ULSql92Generator generator(true, true);
            generated = generator.GenerateSqlStatement(root->GetRoot());
        } catch (const Simba::Support::ErrorException& e) {
            CompareWithPerNode(root->GetRoot(), statement, nullptr, &e);
            continue;
        }
        CompareWithPerNode(root->GetRoot(), statement, &generated, nullptr);
        // With ZV_FUZZ_SHOW_FLAT set, a chain whose text nests past the bound
        // shows how deep the rewrite's text nests.
        if (links != 0 && std::getenv("ZV_FUZZ_SHOW_FLAT") != nullptr &&
            PSTextNesting(generated.GetU16String()) > PS_MAX_TEXT_NESTING) {
            std::string sent;
            if (Rewrite(reader, sql, sent)) {
                std::fprintf(stderr, "flat road: %zu links nest %zu deep, sent %zu deep\n", links,
                             PSTextNesting(generated.GetU16String()),
                             PSTextNesting(simba_wstring::FromUTF8(sent.data(), sent.size()).GetU16String()));
            }
        }
        try {
            std::unique_ptr<Simba::SQLEngine::PSRootParseNode> again(
                Simba::SQLEngine::ParseSqlStatement(reader, generated, limitsOnly));
            CheckFlat(reader, limitsOnly, root->GetRoot(), statement, generated, again.get());
        } catch (const Simba::Support::ErrorException& e) {
            // Only the exempted form may fail, and the text without its
            // limits must then parse.
            const std::set<const Simba::SQLEngine::PSParseNode*> limits = LeftOperandLimits(root->GetRoot());
            if (limits.empty()) { Unparsable(e.what(), statement, generated); }
            simba_wstring without;
            try {
                WithoutLimits generator(limits);
                without = generator.GenerateSqlStatement(root->GetRoot());
                std::unique_ptr<Simba::SQLEngine::PSRootParseNode> again(
                    Simba::SQLEngine::ParseSqlStatement(reader, without, limitsOnly));
            } catch (const Simba::Support::ErrorException& f) {
                Unparsable(f.what(), statement, without);
            }
        }
    }
    return 0;
}
