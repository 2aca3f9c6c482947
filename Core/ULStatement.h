#pragma once
// One statement per ODBC statement handle; it creates the data engine.
#include "Kit/DSI/DSIStatement.h"

namespace Simba { namespace RurevEduve {

class ULConnection;

class ULStatement : public Simba::DSI::DSIStatement {
public:
    explicit ULStatement(ULConnection* connection);
    ~ULStatement() override;
    Simba::DSI::IDataEngine* CreateDataEngine() override;
    void OnCancel() override;
    void ClearCancel() override;
};

}} // namespace Simba::RurevEduve
