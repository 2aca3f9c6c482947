// libFuzzer target: any bytes as a statement (UTF-8) through ParseSqlStatement,
// under the limits this driver's connections report, then the driver's
// generator. Every outcome must be a tree or an SQL-engine/kit exception, and
// every text the generator writes (the text that would be sent) must parse
// again; crashes, leaks and sanitizer reports fail.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "DataEngine/ULSql92Generator.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Parser/ParseSqlStatement.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& properties = Properties();
    auto reader = [&properties](simba_int32 id) -> const AttributeData* { return properties.at(id).get(); };
    const simba_wstring statement = simba_wstring::FromUTF8(reinterpret_cast<const char*>(data), size);
    for (bool limitsOnly : {false, true}) {
        simba_wstring generated;
        try {
            std::unique_ptr<Simba::SQLEngine::PSRootParseNode> root(
                Simba::SQLEngine::ParseSqlStatement(reader, statement, limitsOnly));
            if (!root || root->GetRoot() == nullptr) { continue; }
            Simba::RurevEduve::ULSql92Generator generator(true, true);
            generated = generator.GenerateSqlStatement(root->GetRoot());
        } catch (const Simba::Support::ErrorException&) {
            continue;
        }
        try {
            std::unique_ptr<Simba::SQLEngine::PSRootParseNode> again(
                Simba::SQLEngine::ParseSqlStatement(reader, generated, limitsOnly));
        } catch (const Simba::Support::ErrorException& e) {
            std::fprintf(stderr, "generated text does not parse: %s\n  statement: %s\n  generated: %s\n", e.what(),
                         statement.GetAsUTF8().c_str(), generated.GetAsUTF8().c_str());
            std::abort();
        }
    }
    return 0;
}
