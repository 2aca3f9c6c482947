// Driver, environment, statement and data-engine bases; the driver singleton.
#include <mutex>
#include <vector>

#include "Kit/DSI/DSIDataEngine.h"
#include "Kit/DSI/DSIDriver.h"
#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/DSIEnvironment.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/DSIStatement.h"
#include "Kit/DSI/IConnection.h"
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace DSI {

using namespace Simba::Support;

// ---- DSIDriver ----

DSIDriver::DSIDriver() : m_msgSrc(new DSIMessageSource())
{
    // Every driver key is filled in here because GetProperty throws for an id that was never set.
    // A value stored later with SetProperty replaces the default, and the map frees the old value.
    m_driverProperties.Set(DSI_DRIVER_ASYNC_MODE, AttributeData::MakeNewUInt32AttributeData(0));
    m_driverProperties.Set(DSI_DRIVER_BATCH_ROW_COUNT, AttributeData::MakeNewUInt32AttributeData(0));
    m_driverProperties.Set(DSI_DRIVER_BATCH_SUPPORT, AttributeData::MakeNewUInt32AttributeData(0));
    // Wide-string properties use UTF-16 literals (u"...") to match MakeNewWStringAttributeData.
    m_driverProperties.Set(DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(u"ZelvarODBC"));
    m_driverProperties.Set(DSI_DRIVER_DRIVER_ODBC_VER, AttributeData::MakeNewWStringAttributeData(u"03.80"));
    m_driverProperties.Set(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(u"01.00.0000"));
    // SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND
    m_driverProperties.Set(DSI_DRIVER_GETDATA_EXTENSIONS, AttributeData::MakeNewUInt32AttributeData(1 | 2 | 8));
    m_driverProperties.Set(DSI_DRIVER_MAX_ASYNC_CONCURRENT_STATEMENTS, AttributeData::MakeNewUInt32AttributeData(0));
    m_driverProperties.Set(DSI_DRIVER_MAX_CONCURRENT_ACTIVITIES, AttributeData::MakeNewUInt16AttributeData(0));
    m_driverProperties.Set(DSI_DRIVER_MAX_DRIVER_CONNECTIONS, AttributeData::MakeNewUInt16AttributeData(0));
    m_driverProperties.Set(DSI_DRIVER_ODBC_INTERFACE_CONFORMANCE, AttributeData::MakeNewUInt32AttributeData(1));
    m_driverProperties.Set(DSI_DRIVER_PARAM_ARRAY_ROW_COUNTS, AttributeData::MakeNewUInt32AttributeData(2));
    m_driverProperties.Set(DSI_DRIVER_PARAM_ARRAY_SELECTS, AttributeData::MakeNewUInt32AttributeData(3));
    m_driverProperties.Set(DSI_DRIVER_ROW_UPDATES, AttributeData::MakeNewWStringAttributeData(u"N"));
    // Property 14 is ENC_UTF8 (0) and property 15 is ENC_UTF16_LE (1), both stored as int16 to
    // match the encoding constants in DSIPropertyKeys.h.
    m_driverProperties.Set(DSI_DRIVER_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(ENC_UTF8));
    m_driverProperties.Set(DSI_DRIVER_WIDE_STRING_DATA_ENCODING,
                           AttributeData::MakeNewInt16AttributeData(ENC_UTF16_LE));
    // The C++ literal "\\" is a single backslash character.
    m_driverProperties.Set(DSI_DRIVER_SEARCH_PATTERN_ESCAPE, AttributeData::MakeNewWStringAttributeData(u"\\"));
    m_driverProperties.Set(DSI_DRIVER_FILE_USAGE, AttributeData::MakeNewUInt16AttributeData(0));
    m_driverProperties.Set(DSI_DRIVER_DRIVER_LOCALE, AttributeData::MakeNewWStringAttributeData(u"en-US"));
}

DSIDriver::~DSIDriver() {}

ILogger* DSIDriver::GetDriverLog()
{
    // The lock makes the lazy creation happen once, so concurrent first callers share one
    // FileLogger instead of each opening the log file.
    CriticalSectionLock lock(m_kitLogLock);
    if (!m_kitLog) m_kitLog.reset(new FileLogger("ZelvarODBC_kit.log"));
    return m_kitLog.get();
}

AttributeData* DSIDriver::GetProperty(simba_int32 in_key) const
{
    // Unlike the environment and statement getters, a missing driver property is an error: Get
    // throws with message key DSIDriverPropNotFound and the id as its parameter.
    return m_driverProperties.Get(in_key, "DSIDriverPropNotFound");
}

bool DSIDriver::IsPropertySet(simba_int32 in_key) const { return m_driverProperties.Contains(in_key); }

// The map takes ownership of in_value, and a null value removes the id, after which GetProperty
// throws for it.
void DSIDriver::SetProperty(simba_int32 in_key, AttributeData* in_value) { m_driverProperties.Set(in_key, in_value); }

simba_handle DSIDriver::GetModuleHandle() const
{
    // Only the instance registered as the process singleton reports a module handle; any other
    // DSIDriver instance gets null.
    return GetDriverSingleton() == this ? GetDriverModuleHandle() : nullptr;
}

// ---- DSIEnvironment ----

DSIEnvironment::DSIEnvironment(IDriver* in_driver) : m_driver(in_driver), m_odbcVersion(3) {}

DSIEnvironment::~DSIEnvironment() {}

// With no driver, both the log and the message source come back null, so callers must check before
// use.
ILogger* DSIEnvironment::GetLog() { return m_driver ? m_driver->GetDriverLog() : nullptr; }

DSIMessageSource* DSIEnvironment::GetMessageSource() { return m_driver ? m_driver->GetMessageSource() : nullptr; }

// Returns null for an id never set; it does not throw.
AttributeData* DSIEnvironment::GetProperty(simba_int32 in_key) const { return m_envProperties.Find(in_key); }

void DSIEnvironment::SetProperty(simba_int32 in_key, AttributeData* in_value) { m_envProperties.Set(in_key, in_value); }

// ---- DSIStatement ----

DSIStatement::DSIStatement(IConnection* in_connection, bool in_useDefaultProperties) : m_connection(in_connection)
{
    // Without defaults the map starts empty, and GetProperty returns null for these four ids until
    // someone sets them.
    if (in_useDefaultProperties) {
        m_stmtProperties.Set(DSI_STMT_MAX_ROWS, AttributeData::MakeNewUInt64AttributeData(0));
        m_stmtProperties.Set(DSI_STMT_QUERY_TIMEOUT, AttributeData::MakeNewUInt64AttributeData(0));
        m_stmtProperties.Set(DSI_STMT_MAX_LENGTH, AttributeData::MakeNewUInt64AttributeData(0));
        m_stmtProperties.Set(DSI_STMT_NOSCAN, AttributeData::MakeNewUInt32AttributeData(0));
    }
}

DSIStatement::~DSIStatement() {}

ILogger* DSIStatement::GetLog() { return m_connection ? m_connection->GetConnectionLog() : nullptr; }

AttributeData* DSIStatement::GetProperty(simba_int32 in_key) const { return m_stmtProperties.Find(in_key); }

void DSIStatement::SetProperty(simba_int32 in_key, AttributeData* in_value) { m_stmtProperties.Set(in_key, in_value); }

// ---- DSIDataEngine ----

DSIDataEngine::DSIDataEngine(IStatement* in_statement) : m_statement(in_statement), m_isODBC3Behavior(true)
{
    // Walks statement, then connection, then environment; a null at any link keeps the ODBC 3
    // default of true.
    IConnection* conn = in_statement ? in_statement->GetParentConnection() : nullptr;
    IEnvironment* env = conn ? conn->GetParentEnvironment() : nullptr;
    if (env) m_isODBC3Behavior = env->IsODBC3Behavior();
}

DSIDataEngine::~DSIDataEngine() {}

// ---- the process-wide driver ----

namespace {

struct SingletonState {
    std::mutex mutex;
    IDriver* driver = nullptr;
    simba_handle module = nullptr;
    std::vector<IDriver*> retired;
};

SingletonState& Singleton()
{
    // A function-local static is initialised once even under concurrent first calls, so no extra
    // locking is needed here.
    static SingletonState* s_state = new SingletonState();  // usable during process exit
    return *s_state;
}

}  // namespace

void SetDriverSingleton(IDriver* in_driver, simba_handle in_moduleHandle)
{
    SingletonState& s = Singleton();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A replaced driver is kept in retired rather than deleted, so pointers handed out earlier
    // stay valid until DestroyDriverSingleton. Registering the same driver again adds nothing, so
    // it is never queued twice.
    if (s.driver && s.driver != in_driver) s.retired.push_back(s.driver);
    s.driver = in_driver;
    s.module = in_moduleHandle;
}

IDriver* GetDriverSingleton()
{
    SingletonState& s = Singleton();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.driver;
}

simba_handle GetDriverModuleHandle()
{
    SingletonState& s = Singleton();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.module;
}

IDriver* GetOrCreateDriverSingleton(DriverFactory in_factory)
{
    // Lock order is this creation mutex first, then the state mutex taken inside
    // GetDriverSingleton and SetDriverSingleton; neither of those takes this mutex, so they cannot
    // deadlock with it.
    static std::mutex* s_createMutex = new std::mutex();  // serialises creation; lives to process exit
    std::lock_guard<std::mutex> create(*s_createMutex);
    // A second caller blocked on the creation mutex finds the first caller's driver here and does
    // not run the factory again.
    if (IDriver* d = GetDriverSingleton()) return d;
    if (!in_factory) return nullptr;
    simba_handle module = nullptr;
    // Whatever value module holds after the factory call is registered together with the driver,
    // and a null driver registers nothing.
    IDriver* d = in_factory(module);
    if (d) SetDriverSingleton(d, module);
    return d;
}

void DestroyDriverSingleton()
{
    std::vector<IDriver*> doomed;
    {
        SingletonState& s = Singleton();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Example: after SetDriverSingleton(A) and then SetDriverSingleton(B), doomed becomes [A,
        // B], and the state is left empty.
        doomed.swap(s.retired);
        if (s.driver) doomed.push_back(s.driver);
        s.driver = nullptr;
        s.module = nullptr;
    }
    // Deletion runs after the lock is released, so a driver destructor that calls
    // GetDriverSingleton (which gets null) does not deadlock on the non-recursive std::mutex.
    for (IDriver* d : doomed) delete d;
}

}  // namespace DSI
}  // namespace Simba
