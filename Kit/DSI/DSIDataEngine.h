// DSIDataEngine: the kit's base of a data engine. It keeps the statement and
// the ODBC 3 behaviour flag, taken once at construction from the environment
// of the statement's connection (IEnvironment::IsODBC3Behavior; ODBC 3 without
// one) and never changed afterwards. A subclass implements Prepare and MakeNewMetadataTable.
#pragma once

#include "Kit/DSI/IDataEngine.h"

namespace Simba {
namespace DSI {

class DSIDataEngine : public IDataEngine {
public:
    explicit DSIDataEngine(IStatement* in_statement);
    ~DSIDataEngine() override;
    DSIDataEngine(const DSIDataEngine&) = delete;
    DSIDataEngine& operator=(const DSIDataEngine&) = delete;

    IQueryExecutor* Prepare(const Simba::Support::simba_wstring& in_sqlQuery) override = 0;
    DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableId in_metadataTableId,
                                            const DSIMetadataRestrictions& in_restrictions) override = 0;
    IStatement* GetParentStatement() const override { return m_statement; }
    bool IsODBC3Behavior() const override { return m_isODBC3Behavior; }

protected:
    IStatement* m_statement;

private:
    bool m_isODBC3Behavior;
};

}  // namespace DSI
}  // namespace Simba
