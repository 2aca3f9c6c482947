#pragma once
// Turns statement text into query executors and catalog requests into
// metadata sources.
#include <functional>

#include "Kit/DSI/DSIDataEngine.h"
#include "tools/StopSignal.h"

namespace Simba {
namespace RurevEduve {

class ZVServerLink;

class ULDataEngine : public Simba::DSI::DSIDataEngine {
public:
    // The stop signal the statement's next send is to watch.
    using StopSignalSource = std::function<ZelvarData::StopSignalPtr()>;

    // server: the statement's connection, the road to the servers.
    ULDataEngine(Simba::DSI::IStatement* statement, ZVServerLink* server, StopSignalSource currentStop);
    ~ULDataEngine() override;
    Simba::DSI::IQueryExecutor* Prepare(const Simba::Support::simba_wstring& sql) override;
    // sql is valid UTF-8 (the ODBC layer refuses other text), taken as it is;
    // onSend is told what the rewrite's parse found, before each send.
    Simba::DSI::IQueryExecutor* PrepareUtf8(const std::string& sql, const Simba::DSI::SendNotice& onSend) override;
    // The text the statement is sent as (rewritten, or as written); nothing is sent.
    std::string NativeSqlUtf8(const std::string& sql) override;
    Simba::DSI::DSIMetadataSource*
    MakeNewMetadataTable(Simba::DSI::DSIMetadataTableId id,
                         const Simba::DSI::DSIMetadataRestrictions& restrictions) override;

private:
    // The executor of a UTF-8 statement text.
    Simba::DSI::IQueryExecutor* NewExecutor(std::string text, Simba::DSI::SendNotice onSend = nullptr);
    ZVServerLink* m_server;
    StopSignalSource m_currentStop;
};

}  // namespace RurevEduve
}  // namespace Simba
