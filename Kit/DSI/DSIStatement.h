// DSIStatement: the kit's base of a statement. A subclass implements CreateDataEngine.
#pragma once

#include "Kit/DSI/DSIPropertyMap.h"
#include "Kit/DSI/IStatement.h"

namespace Simba {
namespace DSI {

// Copying is deleted, so a statement's connection pointer and property map are never shared by two
// objects.
class DSIStatement : public IStatement {
public:
    DSIStatement(IConnection* in_connection, bool in_useDefaultProperties = true);
    ~DSIStatement() override;
    DSIStatement(const DSIStatement&) = delete;
    DSIStatement& operator=(const DSIStatement&) = delete;

    IDataEngine* CreateDataEngine() override = 0;
    ILogger* GetLog() override;
    IConnection* GetParentConnection() const override { return m_connection; }
    // Both cancel hooks do nothing here; a subclass whose data store can stop a running statement
    // overrides them.
    void OnCancel() override {}
    void ClearCancel() override {}
    AttributeData* GetProperty(simba_int32 in_key) const override;
    void SetProperty(simba_int32 in_key, AttributeData* in_value) override;

protected:
    // The connection passed to the constructor, handed back unchanged by GetParentConnection.
    IConnection* m_connection;
    DSIPropertyMap m_stmtProperties;
};

}  // namespace DSI
}  // namespace Simba
