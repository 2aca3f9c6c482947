// Handle: adding diagnostics and warnings, and the handle heap (chunks of
// slots with a lock, type tag and freed flag) that handles live in.
#include "Kit/ODBC/Handle.h"

#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/Connection.h"
#include "Kit/ODBC/Descriptor.h"
#include "Kit/ODBC/Environment.h"
#include "Kit/ODBC/Statement.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <stdexcept>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace Simba {
namespace ODBC {

namespace {
// A record's message: the given text, or the state's standard text, with the driver's prefix.
std::string MessageFor(const std::string& state, const std::string& message)
{
    std::string text = message.empty() ? StandardStateText(state) : message;
    return (!text.empty() && text[0] == '[') ? text : Bridge::MessagePrefix() + text;
}

void AddRecord(DiagList& diag, std::string state, std::string message, SQLLEN row, SQLINTEGER column)
{
    DiagRecord r;
    r.state = std::move(state);
    r.message = std::move(message);
    r.row = row;
    r.column = column;
    diag.Add(std::move(r));
}
}  // namespace

void Handle::AddDiag(const std::string& state, const std::string& message, SQLLEN row, SQLINTEGER column)
{
    AddRecord(diag, state, MessageFor(state, message), row, column);
}

void Handle::AddDiag(SqlStateId state, const std::string& message, SQLLEN row, SQLINTEGER column)
{
    std::string odbc3 = Support::GetSqlState(state);
    if (!message.empty()) return AddRecord(diag, odbc3, MessageFor(odbc3, message), row, column);
    if (standardMessage.empty() || standardState != state) {
        standardMessage = MessageFor(odbc3, std::string());
        standardState = state;
    }
    AddRecord(diag, std::move(odbc3), standardMessage, row, column);
}

SQLRETURN Handle::Warn(SqlStateId state, const std::string& message)
{
    AddDiag(state, message);
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Handle::OtherValue(SqlStateId state, const char* message)
{
    const std::string text = message ? message : "";
    if (Support::IsWarningSqlState(Support::GetSqlState(state))) return Warn(state, text);
    Throw(state, text);
}

// ---- handle heap ------------------------------------------------------

namespace {

constexpr size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Every slot has the same size: a header, then room for the largest handle.
constexpr size_t kHeaderBytes = RoundUp(sizeof(HandleSlot), 64);
constexpr size_t kObjectBytes =
    RoundUp(std::max({sizeof(Environment), sizeof(Connection), sizeof(Statement), sizeof(Descriptor)}), 64);
constexpr size_t Pow2AtLeast(size_t n)
{
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}
// A power of two, so that the check of a pointer's place in its chunk is a mask.
constexpr size_t kStride = Pow2AtLeast(kHeaderBytes + kObjectBytes);
constexpr int kMaxChunks = 32;
// A freed slot waits behind this many others before it is used again.
constexpr size_t kQuarantine = 256;

// The chunks of the heap, read by every handle check: constant-initialized
// and never destroyed, so a check needs no guard of a static.
struct ChunkTable {
    struct Chunk {
        uintptr_t base;
        size_t bytes;
    };
    Chunk chunks[kMaxChunks];
    std::atomic<int> chunkCount;  // chunks[0..chunkCount) are published
};
ChunkTable g_chunks{};

struct HandleHeap {
    std::mutex mutex;  // allocation and release
    ChunkTable::Chunk* const chunks = g_chunks.chunks;
    std::atomic<int>& chunkCount = g_chunks.chunkCount;
    size_t carved = 0;           // slots handed out of the newest chunk
    std::deque<char*> released;  // oldest first

    char* Allocate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        char* slot;
        if (released.size() > kQuarantine) {
            slot = released.front();
            released.pop_front();
#if defined(__SANITIZE_THREAD__)
            // The reused slot's lock (its std::mutex comes first) starts a new
            // life: the thread checker would otherwise join the lock orders of
            // its old and new handle.
            __tsan_mutex_destroy(&reinterpret_cast<HandleSlot*>(slot)->mutex, 0);
#endif
        } else {
            int n = chunkCount.load(std::memory_order_relaxed);
            if (n == 0 || carved * kStride == chunks[n - 1].bytes) {
                if (n == kMaxChunks) throw std::bad_alloc();
                size_t bytes = kStride * (size_t{64} << std::min(n, 12));
                void* mem = std::calloc(1, bytes);
                if (!mem) throw std::bad_alloc();
                chunks[n].base = reinterpret_cast<uintptr_t>(mem);
                chunks[n].bytes = bytes;
                chunkCount.store(++n, std::memory_order_release);
                carved = 0;
            }
            slot = reinterpret_cast<char*>(chunks[n - 1].base) + carved++ * kStride;
            new (slot) HandleSlot;
        }
        auto* header = reinterpret_cast<HandleSlot*>(slot);
        header->tag.store(0, std::memory_order_relaxed);
        header->freed.store(false, std::memory_order_relaxed);
        return slot + kHeaderBytes;
    }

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
};

// Whether p lies in a chunk of the heap; at is then its offset in the
// chunk's slots. The first chunk, where most handles are, is tried first.
[[gnu::always_inline]] inline bool InHeap(const void* p, uintptr_t& at) noexcept
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const int n = g_chunks.chunkCount.load(std::memory_order_acquire);
    if (n <= 0) return false;
    const ChunkTable::Chunk* c = g_chunks.chunks;
    at = a - c->base;  // wraps below the chunk
    if (at < c->bytes) return true;
    const ChunkTable::Chunk* const end = c + n;
    while (++c != end) {
        at = a - c->base;
        if (at < c->bytes) return true;
    }
    return false;
}

// The header of the slot whose object starts at p, or null.
HandleSlot* SlotAt(const void* p) noexcept
{
    uintptr_t at;
    if (!InHeap(p, at) || (at & (kStride - 1)) != kHeaderBytes) return nullptr;
    return reinterpret_cast<HandleSlot*>(reinterpret_cast<uintptr_t>(p) - kHeaderBytes);
}

// Never destroyed: handles may be freed from static destructors at exit.
HandleHeap& Heap()
{
    static HandleHeap* heap = new HandleHeap;
    return *heap;
}

HandleSlot& SlotOfNew(Handle* h)
{
    HandleSlot* slot = SlotAt(h);
    if (!slot) throw std::logic_error("handle made outside the handle heap");
    return *slot;
}

}  // namespace

HandleSlot* HandleSlot::Live(const void* p, HandleType t) noexcept
{
    uintptr_t at;
    if (!InHeap(p, at) || (at & (kStride - 1)) != kHeaderBytes) return nullptr;
    HandleSlot* const slot = reinterpret_cast<HandleSlot*>(reinterpret_cast<uintptr_t>(p) - kHeaderBytes);
    return slot->Holds(t) ? slot : nullptr;
}

Handle::Handle(HandleType t) : type(t), slot(SlotOfNew(this)), mutex(slot.mutex), freed(slot.freed) {}

void* Handle::operator new(std::size_t size)
{
    if (size > kObjectBytes) throw std::bad_alloc();
    return Heap().Allocate();
}

void Handle::operator delete(void* p) noexcept
{
    if (p) Heap().Release(p);
}

}  // namespace ODBC
}  // namespace Simba
