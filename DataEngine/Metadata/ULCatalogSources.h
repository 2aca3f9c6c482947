#pragma once
// The catalog sources: tables, columns, schemas and primary keys are served
// from a "show ..." command's reply; the catalog enumeration from the
// current catalog name.
#include <memory>
#include <string>

#include "DataEngine/Metadata/ULCatalogCommands.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/Support/ILogger.h"
#include "tools/StopSignal.h"

namespace Simba {
namespace RurevEduve {

class ZVServerLink;
class ZVResult;

// How a catalog cell is served: the current catalog, a reply column as text
// or as a number in the buffer's type or as a 16-bit one, the radix of the type in a reply
// column, NULL, or 0.
enum class ULCell { Catalog, Text, Number, SmallInt, Radix, Null, Zero };
struct ULReplyCell {
    Simba::DSI::DSIOutputMetadataColumnTag tag;
    ULCell kind;
    Simba::Support::simba_uint16 column;
};

// One catalog command's source: its class (for the entry trace), the command
// and the restrictions it carries, the cells of its reply, and the key raised
// for a tag it has no cell for.
struct ULCatalogReply {
    const char* className;
    const char* fullName;
    CatalogCommand command;
    Simba::DSI::DSIOutputMetadataColumnTag schemaTag;
    Simba::DSI::DSIOutputMetadataColumnTag tableTag;
    const ULReplyCell* cells;
    size_t count;
    const char* missingKey;
};
extern const ULCatalogReply kTablesReply;
extern const ULCatalogReply kColumnsReply;
extern const ULCatalogReply kSchemasReply;
extern const ULCatalogReply kPrimaryKeysReply;

// A source over the reply of one catalog command.
class ULServerMetadataSource : public Simba::DSI::DSIMetadataSource {
public:
    ~ULServerMetadataSource() override;
    void Reset() override;
    bool Move(Simba::DSI::DSIDirection direction, Simba::Support::simba_signed_native offset) override;

    // The restriction of a tag as UTF-8 text; empty when absent.
    std::string GetRestrictionText(Simba::DSI::DSIOutputMetadataColumnTag tag) const;

    // Serves a tag by its cell in the reply's table; an unknown tag raises
    // the reply's missing key.
    bool GetMetadata(Simba::DSI::DSIOutputMetadataColumnTag tag, Simba::Support::SqlData* data,
                     Simba::Support::simba_signed_native offset, Simba::Support::simba_signed_native maxSize) override;

protected:
    // Sends the reply's command, built from the schema and table restrictions.
    ULServerMetadataSource(Simba::Support::ILogger* log, const Simba::DSI::DSIMetadataRestrictions& restrictions,
                           ZVServerLink* connection, const ULCatalogReply& reply, ZelvarData::StopSignalPtr stop);
    // Builds the command from the schema and table restrictions, sends it and
    // reads the reply's metadata.
    void Open(CatalogCommand kind, Simba::DSI::DSIOutputMetadataColumnTag schemaTag,
              Simba::DSI::DSIOutputMetadataColumnTag tableTag);

    Simba::Support::ILogger* m_log;
    ZVServerLink* m_connection;
    std::unique_ptr<ZVResult> m_result;
    ZelvarData::StopSignalPtr m_stop;  // the statement's; watched by the command's waits
    std::string m_command;
    const ULCatalogReply& m_reply;
    bool m_started;
};

// The source of one catalog command.
template<const ULCatalogReply& Reply> class ULCatalogReplySource final : public ULServerMetadataSource {
public:
    ULCatalogReplySource(Simba::Support::ILogger* log, const Simba::DSI::DSIMetadataRestrictions& restrictions,
                         ZVServerLink* connection, ZelvarData::StopSignalPtr stop = nullptr)
        : ULServerMetadataSource(log, restrictions, connection, Reply, std::move(stop))
    {}
};
using ULTablesMetadataSource = ULCatalogReplySource<kTablesReply>;
using ULColumnsMetadataSource = ULCatalogReplySource<kColumnsReply>;
using ULSchemaOnlyMetadataSource = ULCatalogReplySource<kSchemasReply>;
using ULPrimaryKeysMetadataSource = ULCatalogReplySource<kPrimaryKeysReply>;

class ULCatalogOnlyMetadataSource : public Simba::DSI::DSIMetadataSource {
public:
    explicit ULCatalogOnlyMetadataSource(const Simba::DSI::DSIMetadataRestrictions& restrictions);
    ~ULCatalogOnlyMetadataSource() override;
    void Reset() override { m_started = false; }
    bool GetMetadata(Simba::DSI::DSIOutputMetadataColumnTag tag, Simba::Support::SqlData* data,
                     Simba::Support::simba_signed_native offset, Simba::Support::simba_signed_native maxSize) override;
    bool Move(Simba::DSI::DSIDirection direction, Simba::Support::simba_signed_native offset) override;

private:
    bool m_started;
};

}  // namespace RurevEduve
}  // namespace Simba
