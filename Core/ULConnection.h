#pragma once
#include <atomic>
// The driver's connection: settings, connect handshake through the server
// pool, release checks on the server version, and the road by which
// statements and catalog commands reach the servers.
#include <memory>
#include <mutex>
#include <string>

#include "Kit/DSI/DSIConnection.h"
#include "Kit/Support/FileLogger.h"
#include "Kit/Support/simba_wstring.h"
#include "Parser/PSParserLimits.h"
#include "tools/ReplyBudget.h"
#include "tools/VersionCheckResult.h"
#include "Zelvar/ReaderPool.h"
#include "Zelvar/ZVCurrentCatalog.h"
#include "Zelvar/ZVServerLink.h"

namespace ZelvarData {
class LoadAwareHostPool;
class ZelvarProtobufResultSet;
}  // namespace ZelvarData

namespace Simba {
namespace RurevEduve {

class ULConnection : public Simba::DSI::DSIConnection, public ZVServerLink {
public:
    explicit ULConnection(Simba::DSI::IEnvironment* environment);
    ~ULConnection() override;

    void Connect(const Simba::Support::DSIConnSettingRequestMap& settings) override;
    Simba::DSI::IStatement* CreateStatement() override;
    void Disconnect() override;
    Simba::Support::ILogger* GetConnectionLog() override;
    bool PromptDialog(Simba::Support::DSIConnSettingResponseMap& responseMap,
                      Simba::Support::DSIConnSettingRequestMap& settings, Simba::Support::simba_handle parentWindow,
                      Simba::DSI::DSIPromptType promptType) override;
    void UpdateConnectionSettings(const Simba::Support::DSIConnSettingRequestMap& settings,
                                  Simba::Support::DSIConnSettingResponseMap& responseMap) override;
    // Answers to "Host\Server" and "Instance\Database" come under "SERVER" and "DATABASE".
    Simba::Support::simba_wstring GetBrowseKey(const Simba::Support::simba_wstring& responseKey) const override;
    void OnCancel() override;
    void ClearCancel() override;
    // Re-applies the driver's connection properties after the kit restored its defaults.
    void Reset() override;
    // A changed property drops the parser's limits read from the old values.
    void SetProperty(Simba::Support::simba_int32 key, Simba::Support::AttributeData* value) override;

    // The road statements and catalog commands take (ZVServerLink); the
    // streams' frames are charged to the connection's one reply budget.
    std::shared_ptr<const Simba::SQLEngine::PSParserLimits> GetParserLimits() override;
    bool SendQuery(const std::string& text, ZelvarData::ZelvarProtobufResultSet* stream,
                   const std::atomic<bool>* stop = nullptr) override;
    ZelvarData::VersionCheckResult GetTimestampLevel() const override { return m_timestampLevel; }
    ZelvarData::VersionCheckResult GetCatalogPatternLevel() const override { return m_catalogPatternLevel; }
    const std::string& GetDatabase() const { return m_database; }

private:
    void SetConnectionProperties();
    void LogInputSettings(const Simba::Support::DSIConnSettingRequestMap& settings);
    void LogOutputSettings(const Simba::Support::DSIConnSettingResponseMap& responseMap);
    void LogLine(Simba::Support::LogLevel level, const char* fn, const std::string& text);
    // A text of the driver's message file (empty without a driver).
    Simba::Support::simba_wstring DriverMessage(const char* key);

    std::unique_ptr<Simba::Support::FileLogger> m_connectionLog;
    std::string m_hostList;
    std::string m_database;
    Simba::Support::simba_wstring m_dbmsName;
    Simba::Support::simba_wstring m_specialCharacters;
    std::unique_ptr<ZelvarData::LoadAwareHostPool> m_hostPool;
    ReaderPool::Use m_readerThreads;         // result readers' threads are kept while connections exist
    std::atomic<bool> m_connectStop{false};  // raised by OnCancel: the connect sweep ends
    // What the replies of every result of the connection may hold once parsed.
    ZelvarData::ReplyBudgetPtr m_replyBudget = std::make_shared<ZelvarData::ReplyBudget>();
    ZelvarData::VersionCheckResult m_timestampLevel;
    ZelvarData::VersionCheckResult m_catalogPatternLevel;
    Simba::Support::simba_wstring m_dbmsVersion;  // of the last successful connect; null before
    std::mutex m_parserLimitsLock;
    std::shared_ptr<const Simba::SQLEngine::PSParserLimits> m_parserLimits;  // null until read
};

}  // namespace RurevEduve
}  // namespace Simba
