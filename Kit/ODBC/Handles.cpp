/*
 * Implements the objects behind the ODBC handles: diagnostic recording, a heap that every Handle
 * lives in, the registry of live handles, string argument and output helpers, the four handle
 * classes' constructors and destructors, and SQLGetDiagRec, SQLGetDiagField and SQLError. A handle
 * is created with new into a heap slot whose header holds its recursive mutex, type tag and freed
 * flag. Registry::Add publishes the tag, and Registry::Remove sets freed and drops the registry's
 * owning shared_ptr. Dispatch checks an application pointer against that header without a map
 * lookup. Chunks are never returned and a released slot is reused only after more than 256 later
 * releases, so a stale pointer still lands on a readable header.
 */
#include "Kit/ODBC/Handles.h"

#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/Text.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace Simba {
namespace ODBC {

// ---- errors -----------------------------------------------------------

void Throw(const char* state, const std::string& message)
{
    // Row and column keep the OdbcError defaults (no row, no column number), and
    // RecordCurrentException copies them into the record as they are.
    throw OdbcError{state, message};
}

// An empty message is replaced by StandardStateText(state). Text that already begins with '[' is
// stored unchanged; any other text gets Bridge::MessagePrefix() in front of it. For example,
// AddDiag("HY090") stores the prefix followed by the standard text for HY090.
void Handle::AddDiag(const std::string& state, const std::string& message, SQLLEN row, SQLINTEGER column)
{
    DiagRecord r;
    r.state = state;
    std::string text = message.empty() ? StandardStateText(state) : message;
    r.message = (!text.empty() && text[0] == '[') ? text : Bridge::MessagePrefix() + text;
    r.row = row;
    r.column = column;
    diag.Add(std::move(r));
}

// The SQL_SUCCESS_WITH_INFO returned here passes through Finish unchanged, so a body can end with
// return h.Warn(...).
SQLRETURN Handle::Warn(const std::string& state, const std::string& message)
{
    AddDiag(state, message);
    return SQL_SUCCESS_WITH_INFO;
}

// Must be called from inside a catch handler: the bare throw rethrows the exception in flight, and
// with none in flight it calls std::terminate. OdbcError keeps its state, message, row and column,
// bad_alloc becomes HY001, and anything else is handed to Bridge::RecordException. The outer try
// absorbs a failure while building the record, such as running out of memory again, so the
// noexcept promise holds and SQL_ERROR is still returned.
SQLRETURN RecordCurrentException(Handle& h) noexcept
{
    try {
        try {
            throw;
        } catch (const OdbcError& e) {
            h.AddDiag(e.state, e.message, e.row, e.column);
        } catch (const std::bad_alloc&) {
            h.AddDiag("HY001");
        } catch (...) {
            Bridge::RecordException(h);
        }
    } catch (...) {
        // Not even a record could be made; the return code still tells.
    }
    // This logs the newest record. That is normally the one just added; if recording failed, it is
    // whatever this call had recorded before, and with no records nothing is logged.
    if (!h.diag.records.empty()) Bridge::LogDiag(h.diag.records.back());
    return SQL_ERROR;
}

// ---- handle heap ------------------------------------------------------

namespace {

// Rounds n up to the next multiple of to: RoundUp(100, 64) is 163 / 64 * 64 = 128, and
// RoundUp(128, 64) stays 128.
constexpr size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Every slot has the same size: a header, then room for the largest handle.
constexpr size_t kHeaderBytes = RoundUp(sizeof(HandleSlot), 64);
// This is the size of the largest of the four handle classes, rounded to 64, so any of them fits
// in a slot's object area; operator new refuses anything larger.
constexpr size_t kObjectBytes = RoundUp(
    std::max({sizeof(Environment), sizeof(Connection), sizeof(Statement), sizeof(Descriptor)}), 64);
// Each slot is a header followed by an object area. SlotAt depends on every object starting
// kHeaderBytes past a multiple of kStride from its chunk's base.
constexpr size_t kStride = kHeaderBytes + kObjectBytes;
// A fixed array of chunk entries, rather than a growing container, lets SlotAt read the published
// entries without taking the mutex.
constexpr int kMaxChunks = 32;
// A freed slot waits behind this many others before it is used again.
constexpr size_t kQuarantine = 256;

// The handle allocator. Chunks only grow and are kept for the life of the process. Released slots
// wait in a FIFO queue and keep their HandleSlot, including its mutex, for the next handle placed
// there.
struct HandleHeap {
    std::mutex mutex;  // allocation and release
    struct Chunk {
        uintptr_t base = 0;
        size_t bytes = 0;
    };
    Chunk chunks[kMaxChunks];
    // Written only under the mutex with release order, after the new entry's base and bytes are
    // filled in. SlotAt reads it with acquire order, so it never sees a half-filled entry.
    std::atomic<int> chunkCount{0};  // chunks[0..chunkCount) are published
    // The newest chunk is full when carved * kStride equals its byte size. Every chunk size is a
    // multiple of kStride, so the equality is reached exactly.
    size_t carved = 0;               // slots handed out of the newest chunk
    std::deque<char*> released;      // oldest first

    char* Allocate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        char* slot;
        // The queue must hold more than kQuarantine slots before the oldest is reused. With
        // exactly 256 waiting, a fresh slot is carved; the 257th release makes the first released
        // slot eligible.
        if (released.size() > kQuarantine) {
            slot = released.front();
            released.pop_front();
        } else {
            int n = chunkCount.load(std::memory_order_relaxed);
            if (n == 0 || carved * kStride == chunks[n - 1].bytes) {
                if (n == kMaxChunks) throw std::bad_alloc();
                // Chunk n holds 64 << min(n, 12) slots: 64 for the first, then 128, 256 and so on,
                // with 512 for n = 3. From n = 12 onward every chunk holds 262144 slots.
                size_t bytes = kStride * (size_t{64} << std::min(n, 12));
                // calloc hands out zeroed memory. Failure, or reaching kMaxChunks, throws
                // bad_alloc; inside a dispatched body RecordCurrentException records that as
                // HY001.
                void* mem = std::calloc(1, bytes);
                if (!mem) throw std::bad_alloc();
                chunks[n].base = reinterpret_cast<uintptr_t>(mem);
                chunks[n].bytes = bytes;
                // The entry is filled before the count is stored, so a lock-free reader that sees
                // n + 1 also sees the new base and size.
                chunkCount.store(++n, std::memory_order_release);
                carved = 0;
            }
            slot = reinterpret_cast<char*>(chunks[n - 1].base) + carved++ * kStride;
            // The header is constructed only on a slot's first use. A reused slot keeps its
            // existing HandleSlot, because another thread may still be blocked on that slot's
            // mutex inside Dispatch.
            new (slot) HandleSlot;
        }
        auto* header = reinterpret_cast<HandleSlot*>(slot);
        // Both fresh and reused slots start with tag 0 and freed false, so Live rejects the
        // pointer until Registry::Add stores the type tag.
        header->tag.store(0, std::memory_order_relaxed);
        header->freed.store(false, std::memory_order_relaxed);
        return slot + kHeaderBytes;
    }

    // Runs after the handle's destructor. The tag is cleared first, with release order, so
    // HandleSlot::Live rejects the pointer immediately. If queuing the slot throws, the slot is
    // simply never handed out again; its memory stays in the chunk.
    void Release(void* object) noexcept
    {
        char* slot = static_cast<char*>(object) - kHeaderBytes;
        reinterpret_cast<HandleSlot*>(slot)->tag.store(0, std::memory_order_release);
        try {
            std::lock_guard<std::mutex> lock(mutex);
            released.push_back(slot);
        } catch (...) {
            // The slot stays unused.
        }
    }

    // The header of the slot whose object starts at p, or null.
    HandleSlot* SlotAt(const void* p) const noexcept
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        // The acquire load pairs with the release store in Allocate. Entries below the count never
        // change afterward, so the loop needs no lock.
        const int n = chunkCount.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i) {
            const Chunk& c = chunks[i];
            // The unsigned subtraction is taken only after a >= base is known, so it cannot wrap
            // around.
            if (a < c.base || a - c.base >= c.bytes) continue;
            // A pointer inside a chunk but not at an object start yields null. Say kHeaderBytes
            // were 64 and kStride 512: base + 576 maps to the header at base + 512, while base +
            // 600 gives null.
            if ((a - c.base) % kStride != kHeaderBytes) return nullptr;
            return reinterpret_cast<HandleSlot*>(a - kHeaderBytes);
        }
        return nullptr;
    }
};

// Never destroyed: handles may be freed from static destructors at exit.
HandleHeap& Heap()
{
    // Deliberately leaked. C++ makes the first-call initialisation of a function-local static
    // thread-safe, and the heap outlives every static destructor.
    static HandleHeap* heap = new HandleHeap;
    return *heap;
}

// Called from Handle's constructor, where this is already the heap address. A Handle created any
// other way, for example on the stack or through std::make_shared (which does not use the class
// operator new), throws logic_error here.
HandleSlot& SlotOfNew(Handle* h)
{
    HandleSlot* slot = Heap().SlotAt(h);
    if (!slot) throw std::logic_error("handle made outside the handle heap");
    return *slot;
}

}  // namespace

HandleSlot* HandleSlot::Live(const void* p, HandleType t) noexcept
{
    // A null or foreign pointer falls outside every chunk and gives null. A slot whose tag names
    // another type, or whose freed flag is set, gives null as well.
    HandleSlot* slot = Heap().SlotAt(p);
    return slot && slot->Holds(t) ? slot : nullptr;
}

// mutex and freed are references into the slot header, which is never destroyed. They are declared
// after slot, so slot is bound before they are initialised from it.
Handle::Handle(HandleType t) : type(t), slot(SlotOfNew(this)), mutex(slot.mutex), freed(slot.freed) {}

void* Handle::operator new(std::size_t size)
{
    // Only the four handle classes are known to fit. A request above kObjectBytes is refused
    // rather than allowed to overrun the next slot.
    if (size > kObjectBytes) throw std::bad_alloc();
    return Heap().Allocate();
}

void Handle::operator delete(void* p) noexcept
{
    // Deleting null does nothing, as required for operator delete.
    if (p) Heap().Release(p);
}

// ---- registry ---------------------------------------------------------

namespace {
// Maps a handle object's address, which is the value the application holds, to the registry's
// owning shared_ptr. That ownership keeps the object alive until Remove.
struct RegistryData {
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<Handle>> handles;
};

// Never destroyed: handles may be freed from static destructors at exit.
RegistryData& Reg()
{
    static RegistryData* data = new RegistryData;
    return *data;
}
}  // namespace

// The tag is stored after the entry is inserted, under the registry lock. A pointer therefore
// passes HandleSlot::Holds only once it can also be found here. Adding the same address again
// replaces the entry.
void Registry::Add(const std::shared_ptr<Handle>& h)
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Reg().handles[h.get()] = h;
    h->slot.tag.store(HandleSlot::TagOf(h->type), std::memory_order_release);
}

// An unknown or already removed pointer returns quietly, so removing twice is harmless. freed is
// set under the lock, so a Dispatch already blocked on the slot mutex sees Holds fail once it gets
// in.
void Registry::Remove(Handle* h)
{
    std::shared_ptr<Handle> keep;
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        auto it = Reg().handles.find(h);
        if (it == Reg().handles.end()) return;
        keep = std::move(it->second);
        keep->freed.store(true, std::memory_order_release);
        Reg().handles.erase(it);
    }
    // keep dies here, outside the registry lock.
}

std::shared_ptr<Handle> Registry::Find(void* h, HandleType t)
{
    // A live handle of a different type gives null, the same answer as an unknown pointer.
    std::shared_ptr<Handle> found = FindAny(h);
    if (found && found->type != t) return nullptr;
    return found;
}

std::shared_ptr<Handle> Registry::FindAny(void* h)
{
    // A null handle returns at once without taking the lock.
    if (!h) return nullptr;
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().handles.find(h);
    // Returns a copy of the shared_ptr, so the object stays alive for the caller even if another
    // thread removes it meanwhile.
    return it == Reg().handles.end() ? nullptr : it->second;
}

// ---- strings ------------------------------------------------------------

std::string StrArg::Get() const
{
    // The converters clear ok for an invalid length. Throw turns that into an OdbcError with
    // HY090, which the dispatcher records.
    bool ok = true;
    std::string s = wide ? ArgStringW(static_cast<const SQLWCHAR*>(p), len, ok)
                         : ArgString(static_cast<const SQLCHAR*>(p), len, ok);
    if (!ok) Throw("HY090");
    return s;
}

bool StrArg::HasNul() const
{
    // With no pointer, or an SQL_NTS length, the string ends at its first NUL, so there is no
    // embedded NUL to find.
    if (!p || len == SQL_NTS) return false;
    return wide ? HasEmbeddedNulW(static_cast<const SQLWCHAR*>(p), len)
                : HasEmbeddedNul(static_cast<const SQLCHAR*>(p), len);
}

// The capacity is converted to bytes for AppBuffer::String, and the total it reports is converted
// back. For example, with wide output, capInChars, cap 10 and a 2-byte SQLWCHAR, the buffer is 20
// bytes; a string that needs 30 bytes returns 15 and records 01004.
SQLLEN PutString(Handle& h, const std::string& s, const OutStr& out)
{
    SQLLEN unit = out.wide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    SQLLEN capBytes = out.capInChars ? out.cap * unit : out.cap;
    SQLLEN total = 0;
    bool truncated = AppBuffer::String(s, out.wide, out.buf, capBytes, &total);
    // The 01004 record later makes Finish turn SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
    if (truncated) h.AddDiag("01004");
    return out.capInChars ? total / unit : total;
}

// ---- descriptors ------------------------------------------------------------

void Descriptor::TrimUnbound()
{
    // Removal stops at the first trailing record that has any pointer set. If records 1 to 3 exist
    // and only record 1 is bound, Count() becomes 1; if record 3 is bound, nothing is removed,
    // even when record 2 is unbound.
    while (!recs.empty() && recs.back().dataPtr == nullptr && recs.back().octetLengthPtr == nullptr &&
           recs.back().indicatorPtr == nullptr)
        recs.pop_back();
}

// ---- environment, connection, statement ------------------------------------

Environment::Environment() : Handle(HandleType::Env) {}
Environment::~Environment() = default;

Connection::Connection(std::shared_ptr<Environment> e) : Handle(HandleType::Dbc), env(std::move(e))
{
    // The version is copied once at creation; a later change on the environment does not reach
    // existing connections.
    odbcVersion = env->odbcVersion;
}

Connection::~Connection()
{
    // The DSI connection is released before the environment lock is taken.
    dsi.reset();
    // env is kept alive by the shared_ptr member, so its lock is still valid after the
    // environment's handle has been removed from the registry. Only the first matching entry is
    // erased.
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    auto& v = env->connections;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == this) { v.erase(it); break; }
}

std::string Connection::SettingValue(const char* key) const
{
    // Keys are compared case-insensitively and the first match wins. A missing key and an empty
    // value both give an empty string.
    for (const auto& kv : settings)
        if (EqualsNoCase(kv.first, key)) return kv.second;
    return std::string();
}

// The four implicit descriptors are created with new, so they live in handle-heap slots. Each
// points back at this statement and takes its ODBC version; ard and apd start on the implicit
// ones. metadataId is read once from the connection's atomic.
Statement::Statement(std::shared_ptr<Connection> c) : Handle(HandleType::Stmt), conn(std::move(c))
{
    odbcVersion = conn->odbcVersion;
    implicitArd.reset(new Descriptor(DescKind::ARD, true));
    implicitApd.reset(new Descriptor(DescKind::APD, true));
    ird.reset(new Descriptor(DescKind::IRD, true));
    ipd.reset(new Descriptor(DescKind::IPD, true));
    for (auto* d : {implicitArd.get(), implicitApd.get(), ird.get(), ipd.get()}) {
        d->stmt = this;
        d->odbcVersion = odbcVersion;
    }
    ard = implicitArd.get();
    apd = implicitApd.get();
    metadataId = conn->metadataId.load();
}

Statement::~Statement()
{
    // Result state goes first (rowset, source, executor, engine), then the DSI statement.
    rowset.clear();
    rows.reset();
    executor.reset();
    engine.reset();
    dsi.reset();
    // Removing the implicit descriptors sets their freed flags, so application pointers to them
    // stop validating. Remove returns quietly for any that were never registered, and the objects
    // themselves die with these shared_ptr members once no other owner remains.
    for (auto* d : {implicitArd.get(), implicitApd.get(), ird.get(), ipd.get()}) Registry::Remove(d);
    // conn is kept alive by the member, so locking it here is valid even after the connection
    // handle was removed from the registry.
    std::lock_guard<std::mutex> lock(conn->stmtMutex);
    auto& v = conn->statements;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == this) { v.erase(it); break; }
}

const std::vector<ColumnDesc>& Statement::Columns() const
{
    // Uses the open result's columns when there is one, otherwise the columns described at prepare
    // time.
    return rows ? rows->Columns() : preparedColumns;
}

// ---- diagnostics API ------------------------------------------------------------

namespace Api {

namespace {
std::string StateFor(const Handle& h, const DiagRecord& r)
{
    // Records always hold the 3.x state. Only an ODBC 2 handle sees it mapped through Odbc2State.
    return h.odbcVersion == SQL_OV_ODBC2 ? Odbc2State(r.state) : r.state;
}
}  // namespace

SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT rec, OutStr state, SQLINTEGER* native, OutStr msg,
                     SQLSMALLINT* textLen)
{
    try {
        // Unlike Dispatch, this neither clears nor finishes diagnostics, so the records of the
        // previous call stay readable. A handle of another type counts as invalid.
        auto ref = Registry::Find(handle, static_cast<HandleType>(type));
        if (!ref) return SQL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lock(ref->mutex);
        // Record numbers are 1-based. A bad rec or a negative capacity returns SQL_ERROR without
        // adding a record.
        if (rec <= 0 || msg.cap < 0) return SQL_ERROR;
        if (static_cast<size_t>(rec) > ref->diag.records.size()) return SQL_NO_DATA;
        const DiagRecord& r = ref->diag.records[static_cast<size_t>(rec - 1)];
        SQLLEN total = 0;
        // The state buffer is taken to hold six characters: a five-character SQLSTATE plus its
        // terminator. Its capacity is given in bytes, and truncation there is not reported.
        AppBuffer::String(StateFor(*ref, r), state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
        if (native) *native = r.native;
        SQLLEN unit = msg.wide ? 2 : 1;
        // msg.cap counts characters and is converted to bytes. For example, wide output with cap
        // 50 is 100 bytes; a message needing 160 bytes sets textLen to 80 and returns
        // SQL_SUCCESS_WITH_INFO, with no record added.
        bool truncated = AppBuffer::String(r.message, msg.wide, msg.buf, msg.cap * unit, &total);
        AppBuffer::Length(textLen, total / unit);
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } catch (...) {
        // Any exception returns SQL_ERROR with nothing recorded.
        return SQL_ERROR;
    }
}

SQLRETURN GetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v,
                       SQLSMALLINT bufLen, SQLSMALLINT* strLen, bool wide)
{
    try {
        auto ref = Registry::Find(handle, static_cast<HandleType>(type));
        if (!ref) return SQL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lock(ref->mutex);
        const DiagList& d = ref->diag;
        // Unlike GetDiagRec, bufLen here is used directly as a byte count, and strLen reports
        // bytes.
        auto putText = [&](const std::string& s) -> SQLRETURN {
            if (bufLen < 0) return SQL_ERROR;
            SQLLEN total = 0;
            bool truncated = AppBuffer::String(s, wide, v, bufLen, &total);
            AppBuffer::Length(strLen, total);
            return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        };
        switch (field) {
        // The fields in this switch describe the handle as a whole, so rec is ignored for them.
        case SQL_DIAG_NUMBER: AppBuffer::Value<SQLINTEGER>(v, static_cast<SQLINTEGER>(d.records.size())); return SQL_SUCCESS;
        // This is the code Finish stored for the handle's last dispatched call.
        case SQL_DIAG_RETURNCODE: AppBuffer::Value<SQLRETURN>(v, d.returnCode); return SQL_SUCCESS;
        case SQL_DIAG_ROW_COUNT:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, d.rowCount);
            return SQL_SUCCESS;
        case SQL_DIAG_CURSOR_ROW_COUNT:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, d.cursorRowCount);
            return SQL_SUCCESS;
        case SQL_DIAG_DYNAMIC_FUNCTION:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            // The statement text is not kept, so the dynamic function is always empty and its code
            // is always SQL_DIAG_UNKNOWN_STATEMENT.
            return putText("");
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLINTEGER>(v, SQL_DIAG_UNKNOWN_STATEMENT);
            return SQL_SUCCESS;
        default: break;
        }
        // Record fields are checked only after the header fields, so a header field asked for with
        // rec 0 still succeeds.
        if (rec <= 0) return SQL_ERROR;
        if (static_cast<size_t>(rec) > d.records.size()) return SQL_NO_DATA;
        const DiagRecord& r = d.records[static_cast<size_t>(rec - 1)];
        switch (field) {
        case SQL_DIAG_SQLSTATE: return putText(StateFor(*ref, r));
        case SQL_DIAG_NATIVE: AppBuffer::Value<SQLINTEGER>(v, r.native); return SQL_SUCCESS;
        case SQL_DIAG_MESSAGE_TEXT: return putText(r.message);
        // Both origins are derived from the stored 3.x state, not the mapped ODBC 2 state.
        case SQL_DIAG_CLASS_ORIGIN: return putText(ClassOrigin(r.state));
        case SQL_DIAG_SUBCLASS_ORIGIN: return putText(SubclassOrigin(r.state));
        case SQL_DIAG_CONNECTION_NAME: return putText("");
        case SQL_DIAG_SERVER_NAME: {
            std::string server;
            // A connection reports its own DSN and a statement reports its connection's DSN;
            // environments and descriptors give an empty name.
            if (auto* c = dynamic_cast<Connection*>(ref.get())) server = c->dsn;
            else if (auto* s = dynamic_cast<Statement*>(ref.get())) server = s->conn->dsn;
            return putText(server);
        }
        case SQL_DIAG_COLUMN_NUMBER:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLINTEGER>(v, r.column);
            return SQL_SUCCESS;
        case SQL_DIAG_ROW_NUMBER:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, r.row);
            return SQL_SUCCESS;
        // Any field not handled above returns SQL_ERROR.
        default: return SQL_ERROR;
        }
    } catch (...) {
        return SQL_ERROR;
    }
}

// The most specific non-null handle wins: statement, then connection, then environment. A non-null
// but invalid statement gives SQL_INVALID_HANDLE even when the connection handle is valid.
SQLRETURN Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, OutStr state, SQLINTEGER* native, OutStr msg,
                SQLSMALLINT* textLen)
{
    try {
        std::shared_ptr<Handle> ref;
        if (stmt) ref = Registry::Find(stmt, HandleType::Stmt);
        else if (dbc) ref = Registry::Find(dbc, HandleType::Dbc);
        else if (env) ref = Registry::Find(env, HandleType::Env);
        if (!ref) return SQL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lock(ref->mutex);
        DiagList& d = ref->diag;
        // Once every record has been returned, the state is set to 00000 and the call gives
        // SQL_NO_DATA.
        if (d.errorCursor >= d.records.size()) {
            AppBuffer::String("00000", state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
            return SQL_NO_DATA;
        }
        // Each call returns one record and advances the cursor: with two records, successive calls
        // return the first, then the second, then SQL_NO_DATA.
        const DiagRecord& r = d.records[d.errorCursor++];
        AppBuffer::String(StateFor(*ref, r), state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
        if (native) *native = r.native;
        SQLLEN unit = msg.wide ? 2 : 1;
        SQLLEN total = 0;
        // A negative capacity counts as zero: nothing is copied, but textLen still reports the
        // full length.
        bool truncated = AppBuffer::String(r.message, msg.wide, msg.buf, (msg.cap < 0 ? 0 : msg.cap) * unit, &total);
        AppBuffer::Length(textLen, total / unit);
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } catch (...) {
        return SQL_ERROR;
    }
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba
