#pragma once
// One environment per ODBC environment handle; logs into the driver log.
#include "Kit/DSI/DSIEnvironment.h"

namespace Simba {
namespace RurevEduve {

class ULEnvironment : public Simba::DSI::DSIEnvironment {
public:
    explicit ULEnvironment(Simba::DSI::IDriver* driver);
    ~ULEnvironment() override;
    Simba::DSI::IConnection* CreateConnection() override;
};

}  // namespace RurevEduve
}  // namespace Simba
