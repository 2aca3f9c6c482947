#pragma once
// Turns statement text into query executors and catalog requests into
// metadata sources.
#include "Kit/DSI/DSIDataEngine.h"

namespace Simba {
namespace RurevEduve {

class ULStatement;

class ULDataEngine : public Simba::DSI::DSIDataEngine {
public:
    explicit ULDataEngine(ULStatement* statement);
    ~ULDataEngine() override;
    Simba::DSI::IQueryExecutor* Prepare(const Simba::Support::simba_wstring& sql) override;
    Simba::DSI::DSIMetadataSource*
    MakeNewMetadataTable(Simba::DSI::DSIMetadataTableId id,
                         const Simba::DSI::DSIMetadataRestrictions& restrictions) override;
};

}  // namespace RurevEduve
}  // namespace Simba
