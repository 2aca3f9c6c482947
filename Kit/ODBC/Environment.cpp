// Handle allocation and release, environment attributes, SQLEndTran.
#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/Connection.h"
#include "Kit/ODBC/Descriptor.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Environment.h"
#include "Kit/ODBC/Registry.h"
#include "Kit/ODBC/Statement.h"
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace ODBC {

// The Handle base finds its slot from this, so an Environment must come from new, which
// Handle::operator new places in the handle heap. Any other storage makes the base throw.
Environment::Environment() : Handle(HandleType::Env) {}
Environment::~Environment() = default;

namespace {

// A handle type the call does not know: HY092 on the handle given, when it
// is one.
SQLRETURN UnknownHandleType(SQLHANDLE h) noexcept
{
    // Each type is tried in turn. For the type h is live as, Dispatch runs a body that only
    // throws, so the record lands on that handle.
    for (HandleType t : {HandleType::Env, HandleType::Dbc, HandleType::Stmt, HandleType::Desc})
        if (HandleSlot::Live(h, t))
            return Dispatch<Handle>(h, t, [](Handle&) -> SQLRETURN { Throw(DIAG_INVALID_ATTR_OPT); });
    // A null, freed or foreign pointer has nowhere to hold a record.
    return SQL_INVALID_HANDLE;
}

}  // namespace

namespace Api {

SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE in, SQLHANDLE* out)
{
    if (type == SQL_HANDLE_ENV) {
        // With no handle yet there is nowhere for a diagnostic, so a null out gives a bare
        // SQL_ERROR. Any throw below does the same after nulling *out.
        if (!out) return SQL_ERROR;
        try {
            Bridge::Driver();
            std::shared_ptr<Environment> env(new Environment);
            Bridge::NewEnvironment(*env);
            // Registry::Add comes after the bridge setup. Until then the slot's tag is still 0 as
            // Allocate left it, so HandleSlot::Live rejects the pointer, and a throw from setup
            // lets env's shared_ptr free the object before any caller sees it.
            Registry::Add(env);
            *out = env.get();
            return SQL_SUCCESS;
        } catch (...) {
            *out = SQL_NULL_HENV;
            return SQL_ERROR;
        }
    }
    if (type == SQL_HANDLE_DBC) {
        return Dispatch<Environment>(in, HandleType::Env, [&](Environment& e) {
            // *out is nulled right after the null check, so every later failure leaves the
            // caller's variable null rather than stale.
            if (!out) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
            *out = SQL_NULL_HDBC;
            // This gives HY010 until SQL_ATTR_ODBC_VERSION has been set on the environment.
            if (!e.versionSet) Throw(DIAG_FUNC_SQNCE_ERR);
            std::shared_ptr<Connection> conn(
                new Connection(std::static_pointer_cast<Environment>(e.shared_from_this())));
            Bridge::NewConnection(*conn);
            // No lock is taken here: Dispatch holds the environment's lock, which guards
            // connections. While the list is non-empty, freeing the environment and changing its
            // ODBC version are both refused.
            e.connections.push_back(conn.get());
            Registry::Add(conn);
            *out = conn.get();
            return SQL_SUCCESS;
        });
    }
    if (type == SQL_HANDLE_STMT) {
        return Dispatch<Connection>(in, HandleType::Dbc, [&](Connection& c) {
            if (!out) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
            *out = SQL_NULL_HSTMT;
            if (!c.connected) Throw(DIAG_CONN_NOT_OPEN);
            std::shared_ptr<Statement> stmt(new Statement(std::static_pointer_cast<Connection>(c.shared_from_this())));
            Bridge::NewStatement(*stmt);
            {
                // stmtMutex, not the handle lock, guards statements and explicitDescs, and
                // FreeHandle on a descriptor walks both lists under it.
                std::lock_guard<std::mutex> lock(c.stmtMutex);
                c.statements.push_back(stmt.get());
            }
            Registry::Add(stmt);
            // Each of the statement's four descriptors is registered as a handle of its own, after
            // the statement.
            for (auto& d : {stmt->implicitArd, stmt->implicitApd, stmt->ird, stmt->ipd}) Registry::Add(d);
            *out = stmt.get();
            return SQL_SUCCESS;
        });
    }
    if (type == SQL_HANDLE_DESC) {
        return Dispatch<Connection>(in, HandleType::Dbc, [&](Connection& c) {
            if (!out) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
            *out = SQL_NULL_HDESC;
            if (!c.connected) Throw(DIAG_CONN_NOT_OPEN);
            // explicitDescs holds the shared_ptr that owns this descriptor. conn is the back
            // pointer FreeHandle uses to reach the statements, and odbcVersion is copied at
            // allocation.
            std::shared_ptr<Descriptor> d(new Descriptor(DescKind::ARD, false));
            d->conn = &c;
            d->odbcVersion = c.odbcVersion;
            {
                std::lock_guard<std::mutex> lock(c.stmtMutex);
                c.explicitDescs.push_back(d);
            }
            Registry::Add(d);
            *out = d.get();
            return SQL_SUCCESS;
        });
    }
    return UnknownHandleType(in);
}

SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE h)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        return Dispatch<Environment>(h, HandleType::Env, [&](Environment& e) {
            if (!e.connections.empty()) Throw(DIAG_FUNC_SQNCE_ERR);
            Registry::Remove(&e);
            return SQL_SUCCESS;
        });
    case SQL_HANDLE_DBC:
        return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
            // Statements go first, then the disconnect, then the explicit descriptors, and last
            // the connection itself.
            FreeStatements(c);
            if (c.connected) {
                // A failing disconnect is ignored: freeing still succeeds and connected is
                // cleared.
                try {
                    Bridge::Disconnect(c);
                } catch (...) {}
                c.connected = false;
            }
            {
                std::lock_guard<std::mutex> lock(c.stmtMutex);
                for (auto& d : c.explicitDescs) Registry::Remove(d.get());
                c.explicitDescs.clear();
            }
            Registry::Remove(&c);
            return SQL_SUCCESS;
        });
    case SQL_HANDLE_STMT:
        return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
            FreeStatement(s);
            return SQL_SUCCESS;
        });
    case SQL_HANDLE_DESC:
        return Dispatch<Descriptor>(h, HandleType::Desc, [&](Descriptor& d) {
            if (d.implicitDesc) Throw(DIAG_INVALID_USE_OF_AUTO_ALLOC_DESC);
            Connection* c = d.conn;
            // keep takes over the vector's shared_ptr, so erasing the entry does not destroy d
            // while Registry::Remove and Dispatch still use it. d goes when keep leaves scope at
            // the end of the lambda.
            std::shared_ptr<Descriptor> keep;
            {
                std::lock_guard<std::mutex> lock(c->stmtMutex);
                for (Statement* s : c->statements) {
                    // A statement that had this descriptor as its ARD or APD falls back to its
                    // implicit one.
                    if (s->ard == &d) s->ard = s->implicitArd.get();
                    if (s->apd == &d) s->apd = s->implicitApd.get();
                }
                auto& v = c->explicitDescs;
                for (auto it = v.begin(); it != v.end(); ++it)
                    if (it->get() == &d) {
                        keep = *it;
                        v.erase(it);
                        break;
                    }
            }
            Registry::Remove(&d);
            return SQL_SUCCESS;
        });
    default: return UnknownHandleType(h);
    }
}

SQLRETURN SetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER)
{
    return Dispatch<Environment>(h, HandleType::Env, [&](Environment& e) -> SQLRETURN {
        // Environment attributes arrive as integers in the pointer itself; the length is not read.
        SQLINTEGER n = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(v));
        switch (attr) {
        case SQL_ATTR_ODBC_VERSION:
            // The version is fixed once a connection exists. Setting it also sets versionSet,
            // which AllocHandle needs before any connection.
            if (!e.connections.empty()) Throw(DIAG_FUNC_SQNCE_ERR);
            if (n != SQL_OV_ODBC2 && n != SQL_OV_ODBC3 && n != SQL_OV_ODBC3_80) Throw(DIAG_INVALID_ATTR_VALUE);
            e.odbcVersion = n;
            e.versionSet = true;
            Bridge::SetOdbcVersion(e, n);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_POOLING:
            if (n != SQL_CP_OFF && n != SQL_CP_ONE_PER_DRIVER && n != SQL_CP_ONE_PER_HENV)
                Throw(DIAG_INVALID_ATTR_VALUE);
            e.pooling = static_cast<SQLUINTEGER>(n);
            return SQL_SUCCESS;
        case SQL_ATTR_CP_MATCH:
            if (n != SQL_CP_STRICT_MATCH && n != SQL_CP_RELAXED_MATCH) Throw(DIAG_INVALID_ATTR_VALUE);
            e.cpMatch = static_cast<SQLUINTEGER>(n);
            return SQL_SUCCESS;
        case SQL_ATTR_OUTPUT_NTS:
            // Only SQL_TRUE is accepted; any other value is refused with DIAG_OPTL_FEAT_NOT_IMPLD.
            if (n != SQL_TRUE) Throw(DIAG_OPTL_FEAT_NOT_IMPLD, "Output strings are always NUL-terminated");
            return SQL_SUCCESS;
        default: Throw(DIAG_INVALID_ATTR_OPT);
        }
    });
}

SQLRETURN GetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER, SQLINTEGER* strLen)
{
    return Dispatch<Environment>(h, HandleType::Env, [&](Environment& e) -> SQLRETURN {
        SQLINTEGER n;
        switch (attr) {
        case SQL_ATTR_ODBC_VERSION: n = e.odbcVersion; break;
        case SQL_ATTR_CONNECTION_POOLING: n = static_cast<SQLINTEGER>(e.pooling); break;
        case SQL_ATTR_CP_MATCH: n = static_cast<SQLINTEGER>(e.cpMatch); break;
        case SQL_ATTR_OUTPUT_NTS: n = SQL_TRUE; break;
        default: Throw(DIAG_INVALID_ATTR_OPT);
        }
        // The buffer length is not read: an SQLINTEGER is always written to v, and its size to
        // strLen.
        AppBuffer::Value<SQLINTEGER>(v, n);
        AppBuffer::Length(strLen, sizeof(SQLINTEGER));
        return SQL_SUCCESS;
    });
}

namespace {

// The data source has no transactions: every statement took effect when it
// ran. A commit has nothing to do; a rollback succeeds only where no
// statement that may change data ran since the last commit.
void EndTransactions(const std::vector<Connection*>& conns, SQLSMALLINT completion)
{
    // This is checked before the loop, so a bad code fails even with no connections.
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) Throw(DIAG_INVALID_TRANSACT_OPCODE);
    // A commit clears changedData on each connection. A rollback changes nothing and stops at the
    // first connection with changedData set. With two connections where only the second changed
    // data, the first passes and the second throws RollbackAfterChanges.
    for (Connection* c : conns) {
        if (completion == SQL_COMMIT)
            c->changedData.store(false);
        else if (c->changedData.load())
            throw Support::ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                          Support::simba_wstring("RollbackAfterChanges"));
    }
}

}  // namespace

SQLRETURN EndTran(SQLSMALLINT handleType, SQLHANDLE h, SQLSMALLINT completion)
{
    if (handleType == SQL_HANDLE_ENV)
        return Dispatch<Environment>(h, HandleType::Env, [&](Environment& e) {
            // Under the environment's lock, which guards its list of connections.
            EndTransactions(e.connections, completion);
            return SQL_SUCCESS;
        });
    if (handleType == SQL_HANDLE_DBC)
        return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
            // A single connection must be open, while the environment path walks its connections
            // without this check.
            if (!c.connected) Throw(DIAG_CONN_NOT_OPEN);
            EndTransactions({&c}, completion);
            return SQL_SUCCESS;
        });
    // Other handle types get SQL_INVALID_HANDLE with no record, unlike the HY092 of AllocHandle
    // and FreeHandle.
    return SQL_INVALID_HANDLE;
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba
