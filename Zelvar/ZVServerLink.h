#pragma once
// What a statement's executor and catalog sources need of their connection:
// the road to the servers, what the release checks found, and the parser's
// limits. The connection (Core/ULConnection.h) implements it, so that the
// folders below it never include the connection.
#include <atomic>
#include <memory>
#include <string>

#include "tools/VersionCheckResult.h"

namespace ZelvarData {
class ZelvarProtobufResultSet;
}  // namespace ZelvarData

namespace Simba {
namespace SQLEngine {
class PSParserLimits;
}  // namespace SQLEngine

namespace RurevEduve {

class ZVServerLink {
public:
    // Sends a statement or catalog command; true when a server accepted it
    // and its response stream was added to `stream`. The stream's frames are
    // charged to the connection's one reply budget.
    // stop (may be null) ends the dispatch's waits; false when no server took
    // the statement or stop was raised.
    virtual bool SendQuery(const std::string& text, ZelvarData::ZelvarProtobufResultSet* stream,
                           const std::atomic<bool>* stop = nullptr) = 0;
    virtual ZelvarData::VersionCheckResult GetTimestampLevel() const = 0;
    virtual ZelvarData::VersionCheckResult GetCatalogPatternLevel() const = 0;
    // The parser's limits from the connection's properties, read at the
    // first statement and again after a property changed.
    virtual std::shared_ptr<const Simba::SQLEngine::PSParserLimits> GetParserLimits() = 0;

protected:
    ~ZVServerLink() = default;
};

}  // namespace RurevEduve
}  // namespace Simba
