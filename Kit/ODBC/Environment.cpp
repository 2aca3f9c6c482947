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
#include "Kit/ODBC/StmtOps.h"

namespace Simba {
namespace ODBC {

Environment::Environment() : Handle(HandleType::Env) {}
Environment::~Environment() = default;

namespace Api {

SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE in, SQLHANDLE* out)
{
    if (type == SQL_HANDLE_ENV) {
        if (!out) return SQL_ERROR;
        try {
            Bridge::Driver();
            std::shared_ptr<Environment> env(new Environment);
            Bridge::NewEnvironment(*env);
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
            if (!out) Throw("HY009");
            *out = SQL_NULL_HDBC;
            if (!e.versionSet) Throw("HY010");
            std::shared_ptr<Connection> conn(
                new Connection(std::static_pointer_cast<Environment>(e.shared_from_this())));
            Bridge::NewConnection(*conn);
            e.connections.push_back(conn.get());
            Registry::Add(conn);
            *out = conn.get();
            return SQL_SUCCESS;
        });
    }
    if (type == SQL_HANDLE_STMT) {
        return Dispatch<Connection>(in, HandleType::Dbc, [&](Connection& c) {
            if (!out) Throw("HY009");
            *out = SQL_NULL_HSTMT;
            if (!c.connected) Throw("08003");
            std::shared_ptr<Statement> stmt(
                new Statement(std::static_pointer_cast<Connection>(c.shared_from_this())));
            Bridge::NewStatement(*stmt);
            {
                std::lock_guard<std::mutex> lock(c.stmtMutex);
                c.statements.push_back(stmt.get());
            }
            Registry::Add(stmt);
            for (auto& d : {stmt->implicitArd, stmt->implicitApd, stmt->ird, stmt->ipd}) Registry::Add(d);
            *out = stmt.get();
            return SQL_SUCCESS;
        });
    }
    if (type == SQL_HANDLE_DESC) {
        return Dispatch<Connection>(in, HandleType::Dbc, [&](Connection& c) {
            if (!out) Throw("HY009");
            *out = SQL_NULL_HDESC;
            if (!c.connected) Throw("08003");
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
    return Registry::FindAny(in) ? SQL_ERROR : SQL_INVALID_HANDLE;
}

SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE h)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        return Dispatch<Environment>(h, HandleType::Env, [&](Environment& e) {
            if (!e.connections.empty()) Throw("HY010");
            Registry::Remove(&e);
            return SQL_SUCCESS;
        });
    case SQL_HANDLE_DBC:
        return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
            FreeStatements(c);
            if (c.connected) {
                try {
                    Bridge::Disconnect(c);
                } catch (...) {
                }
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
            if (d.implicitDesc) Throw("HY017");
            Connection* c = d.conn;
            std::shared_ptr<Descriptor> keep;
            {
                std::lock_guard<std::mutex> lock(c->stmtMutex);
                for (Statement* s : c->statements) {
                    if (s->ard == &d) s->ard = s->implicitArd.get();
                    if (s->apd == &d) s->apd = s->implicitApd.get();
                }
                auto& v = c->explicitDescs;
                for (auto it = v.begin(); it != v.end(); ++it)
                    if (it->get() == &d) { keep = *it; v.erase(it); break; }
            }
            Registry::Remove(&d);
            return SQL_SUCCESS;
        });
    default:
        return Registry::FindAny(h) ? SQL_ERROR : SQL_INVALID_HANDLE;
    }
}

SQLRETURN SetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER)
{
    return Dispatch<Environment>(h, HandleType::Env, [&](Environment& e) -> SQLRETURN {
        SQLINTEGER n = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(v));
        switch (attr) {
        case SQL_ATTR_ODBC_VERSION:
            if (!e.connections.empty()) Throw("HY010");
            if (n != SQL_OV_ODBC2 && n != SQL_OV_ODBC3 && n != SQL_OV_ODBC3_80) Throw("HY024");
            e.odbcVersion = n;
            e.versionSet = true;
            Bridge::SetOdbcVersion(e, n);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_POOLING:
            if (n != SQL_CP_OFF && n != SQL_CP_ONE_PER_DRIVER && n != SQL_CP_ONE_PER_HENV)
                Throw("HY024");
            e.pooling = static_cast<SQLUINTEGER>(n);
            return SQL_SUCCESS;
        case SQL_ATTR_CP_MATCH:
            if (n != SQL_CP_STRICT_MATCH && n != SQL_CP_RELAXED_MATCH) Throw("HY024");
            e.cpMatch = static_cast<SQLUINTEGER>(n);
            return SQL_SUCCESS;
        case SQL_ATTR_OUTPUT_NTS:
            if (n != SQL_TRUE) Throw("HYC00", "Output strings are always NUL-terminated");
            return SQL_SUCCESS;
        default:
            Throw("HY092");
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
        default: Throw("HY092");
        }
        AppBuffer::Value<SQLINTEGER>(v, n);
        AppBuffer::Length(strLen, sizeof(SQLINTEGER));
        return SQL_SUCCESS;
    });
}

SQLRETURN EndTran(SQLSMALLINT handleType, SQLHANDLE h, SQLSMALLINT completion)
{
    auto check = [&](Handle&) {
        if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) Throw("HY012");
        return SQL_SUCCESS;  // read-only data source: nothing to commit or roll back
    };
    if (handleType == SQL_HANDLE_ENV) return Dispatch<Environment>(h, HandleType::Env, check);
    if (handleType == SQL_HANDLE_DBC)
        return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
            if (!c.connected) Throw("08003");
            return check(c);
        });
    return SQL_INVALID_HANDLE;
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba
