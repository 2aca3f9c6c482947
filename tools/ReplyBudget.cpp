// ReplyBudget: charging, truing up and handing back frames' parsed sizes, the
// wait of a reader while the budget is spent, and the size estimates.
#include "tools/ReplyBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

namespace ZelvarData {

bool ReplyBudget::waitUntil(const std::atomic<bool>& stop, const std::function<bool()>& mayWait,
                            const std::function<bool()>& take)
{
    if (stop.load()) return false;
    if (take()) return true;  // nothing to wait for
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counted before the budget is looked at again: a release after that look
    // sees the waiter and wakes it.
    ++m_waiters;
    // Slices: a stop and the caller's own queue draining are seen at once.
    while (!stop.load() && !take() && mayWait && mayWait()) m_released.wait_for(lock, std::chrono::milliseconds(50));
    --m_waiters;
    return !stop.load();
}

bool ReplyBudget::takeIfFits(size_t bytes, size_t kept)
{
    if (bytes > m_limit || kept > m_limit - bytes) return false;
    const size_t most = m_limit - bytes - kept;
    // One step from the look to the charge: two readers cannot both take the
    // last room.
    size_t used = m_used.load();
    while (used <= most) {
        if (m_used.compare_exchange_weak(used, used + bytes)) return true;
    }
    return false;
}

void ReplyBudget::enroll(BudgetReader* reader)
{
    std::lock_guard<std::mutex> lock(m_readersMutex);
    m_readers.push_back(reader);
}

void ReplyBudget::leave(BudgetReader* reader)
{
    std::lock_guard<std::mutex> lock(m_readersMutex);
    m_readers.erase(std::remove(m_readers.begin(), m_readers.end(), reader), m_readers.end());
}

size_t ReplyBudget::roomToKeep(size_t bytes, BudgetReader* self, const std::function<bool()>& mayWait)
{
    // Frames within the cap, and a reader whose result holds no reply at
    // all, take the room there is.
    if (!self || bytes <= m_frameCap || !mayWait || !mayWait()) return 0;
    // One frame over the cap queued is as far as a reader reads ahead.
    if (!self->wantsReply()) return SIZE_MAX;
    // Beside the reply the application reads, a frame as large for each of
    // the other results that hold none queued.
    std::lock_guard<std::mutex> lock(m_readersMutex);
    size_t wanting = 0;
    for (BudgetReader* r : m_readers)
        if (r != self && r->wantsReply()) ++wanting;
    return wanting > SIZE_MAX / bytes ? SIZE_MAX : wanting * bytes;
}

bool ReplyBudget::charge(size_t bytes, const std::atomic<bool>& stop, const std::function<bool()>& mayWait)
{
    // Room at once, the common case, without a wait's callbacks.
    if (stop.load()) return false;
    if (takeIfFits(bytes)) return true;
    bool taken = false;
    if (!waitUntil(stop, mayWait, [&] { return taken = takeIfFits(bytes); })) {
        if (taken) release(bytes);
        return false;
    }
    // A caller that may not wait is charged over the limit.
    if (!taken) m_used += bytes;
    return true;
}

ReplyBudget::Take ReplyBudget::takeFrame(size_t bytes, const std::atomic<bool>& stop,
                                         const std::function<bool()>& mayWait, BudgetReader* self)
{
    if (stop.load()) return Take::Stopped;
    // Room at once, the common case: a frame within the cap looks at no other result.
    if (takeIfFits(bytes, roomToKeep(bytes, self, mayWait))) return Take::Taken;
    // Larger than the cap and the whole budget: no wait makes room for it.
    if (bytes > m_frameCap && bytes > m_limit) return Take::Refused;
    bool taken = false;
    if (!waitUntil(stop, mayWait, [&] { return taken = takeIfFits(bytes, roomToKeep(bytes, self, mayWait)); })) {
        if (taken) release(bytes);
        return Take::Stopped;
    }
    if (taken) return Take::Taken;
    // The caller holds no reply any more: the room there is now is its own.
    if (takeIfFits(bytes)) return Take::Taken;
    if (bytes > m_frameCap) return Take::Refused;
    m_used += bytes;
    return Take::Taken;
}

bool ReplyBudget::waitForRoom(const std::atomic<bool>& stop, const std::function<bool()>& mayWait)
{
    // Room at once, the common case, without a wait's callbacks.
    if (stop.load()) return false;
    if (m_used.load() < m_limit) return true;
    return waitUntil(stop, mayWait, [&] { return m_used.load() < m_limit; });
}

void ReplyBudget::trueUp(size_t charged, size_t actual)
{
    if (actual >= charged) {
        m_used += actual - charged;
        return;
    }
    release(charged - actual);
}

void ReplyBudget::release(size_t bytes)
{
    m_used -= bytes;
    if (m_waiters.load() == 0) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_released.notify_all();
}

namespace {

// A heap block: the allocator's word beside the object and the pointer a
// repeated field keeps to it (as respondParsedSize counts them).
constexpr size_t kBlock = 16 + sizeof(void*);
// A field the parse does not know is kept: an entry of the message's list of
// them (which grows by doubling), and the list itself once per message.
constexpr size_t kUnknownField = 32;
constexpr size_t kUnknownSet = 64;

// A text beyond the string object's own room takes a block of its length
// and the allocator's rounding.
size_t textCost(uint64_t length) { return sizeof(std::string) + kBlock + (length > 15 ? length + 1 + 32 : 0); }

struct Scanner {
    const unsigned char* p;
    const unsigned char* end;
    uint64_t value = 0;  // the last varint field's value
    uint32_t depth = 0;  // groups open: the fields inside one are all kept aside

    bool varint(uint64_t& v)
    {
        // Keys, lengths and small values: one byte.
        if (p < end && !(*p & 0x80)) {
            v = *p++;
            return true;
        }
        v = 0;
        for (int shift = 0; shift < 64 && p < end; shift += 7) {
            const unsigned char b = *p++;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // One field: its number, wire type and, for a length-delimited one, the
    // body. A group's start and end (wire types 3 and 4) are fields without
    // a body. False at the end or on malformed bytes.
    bool field(uint32_t& number, uint32_t& wire, const unsigned char*& body, uint64_t& length)
    {
        uint64_t key;
        if (p >= end || !varint(key)) return false;
        number = static_cast<uint32_t>(key >> 3);
        wire = static_cast<uint32_t>(key & 7);
        uint64_t skip = 0;
        length = 0;
        switch (wire) {
        case 0: return varint(value);
        case 1: skip = 8; break;
        case 5: skip = 4; break;
        case 3: ++depth; return true;
        case 4:
            if (depth > 0) --depth;
            return true;
        case 2:
            if (!varint(length) || length > static_cast<uint64_t>(end - p)) return false;
            body = p;
            skip = length;
            break;
        default: return false;
        }
        if (skip > static_cast<uint64_t>(end - p)) return false;
        p += skip;
        return true;
    }
};

// Fields a message's parse keeps aside: each its entry, a length-delimited
// one its text, a group its own list; the list once per message.
struct Unknowns {
    bool any = false;
    size_t cost(uint32_t wire, uint64_t length)
    {
        size_t n = kUnknownField + (any ? 0 : kUnknownSet);
        any = true;
        if (wire == 2) n += textCost(length);
        if (wire == 3) n += kUnknownSet;
        return n;
    }
};

// Packed or single values of a Column's arrays, as the elements they become:
// fixed-size values are reserved at once, varints (bool, int32, int64) grow
// the array by doubling.
size_t arrayCost(uint32_t number, uint32_t wire, const unsigned char* body, uint64_t length)
{
    const size_t perElement = number == 2 ? sizeof(bool) : number == 3 ? 4 : number == 4 ? 8 : number == 5 ? 4 : 8;
    const bool varint = number <= 4;
    if (wire != 2) return perElement * (varint ? 2 : 1);
    if (!varint) return static_cast<size_t>(length);
    // A varint ends at each byte without its high bit: counted eight bytes a step.
    uint64_t elements = 0;
    uint64_t k = 0;
    for (; k + 8 <= length; k += 8) {
        uint64_t w;
        std::memcpy(&w, body + k, 8);
        // One bit per ending byte, summed into the top byte.
        elements += (((~w & 0x8080808080808080ull) >> 7) * 0x0101010101010101ull) >> 56;
    }
    for (; k < length; ++k)
        if (!(body[k] & 0x80)) ++elements;
    return static_cast<size_t>(elements) * perElement * 2;
}

// The wire type each of a Column's array fields is parsed from besides the
// packed form.
bool columnArrayField(uint32_t number, uint32_t wire)
{
    if (number < 2 || number > 6) return false;
    if (wire == 2) return true;
    return number <= 4 ? wire == 0 : number == 5 ? wire == 5 : wire == 1;
}

// Calls in_field(number, wire, body, length) for each field of a message; the
// bytes left unread (a cut-off field).
template<typename Field> size_t EachField(const unsigned char* data, uint64_t length, Field in_field)
{
    Scanner s{data, data + length};
    uint32_t number, wire;
    const unsigned char* body = nullptr;
    uint64_t len = 0;
    while (s.field(number, wire, body, len)) {
        // Number 0 is no field of any message: the field is kept aside.
        if (s.depth > 0 || wire == 3 || wire == 4) number = 0;
        in_field(number, wire, body, len, s.value);
    }
    return static_cast<size_t>(s.end - s.p);
}

// An enum field's value outside its type is kept aside, as an unknown field.
bool enumValue(bool (*valid)(int), uint64_t value) { return valid(static_cast<int>(value)); }

// A message of scalars and texts only: known(number, wire, value) tells the
// fields it keeps in place (a text when length-delimited); every other field
// is kept aside.
template<typename Known> size_t plainCost(size_t objectSize, const unsigned char* data, uint64_t length, Known known)
{
    size_t n = objectSize + kBlock;
    Unknowns unknowns;
    n += EachField(data, length, [&](uint32_t number, uint32_t wire, const unsigned char*, uint64_t len, uint64_t v) {
        if (!known(number, wire, v))
            n += unknowns.cost(wire, len);
        else if (wire == 2)
            n += textCost(len);
    });
    return n;
}

size_t columnCost(const unsigned char* data, uint64_t length)
{
    size_t n = sizeof(ZelvarDataMessage::Column) + kBlock;
    Unknowns unknowns;
    Scanner s{data, data + length};
    uint32_t number, wire;
    const unsigned char* body = nullptr;
    uint64_t len = 0;
    for (;;) {
        // A run of short texts or bytes (a one-byte key and length, whole):
        // most of a text column, taken without the general field step.
        while (s.depth == 0 && s.end - s.p >= 2 && (s.p[0] == 0x3A || s.p[0] == 0x42) && s.p[1] < 0x80 &&
               static_cast<size_t>(s.end - s.p - 2) >= s.p[1]) {
            n += textCost(s.p[1]);
            s.p += 2 + s.p[1];
        }
        if (!s.field(number, wire, body, len)) break;
        if (s.depth > 0 || wire == 3 || wire == 4)
            n += unknowns.cost(wire, len);
        else if (columnArrayField(number, wire))
            n += arrayCost(number, wire, body, len);
        else if ((number == 7 || number == 8) && wire == 2)
            n += textCost(len);
        else if (number != 1 || wire != 0)
            n += unknowns.cost(wire, len);
    }
    return n + static_cast<size_t>(s.end - s.p);
}

size_t rowSetCost(const unsigned char* data, uint64_t length)
{
    size_t n = sizeof(ZelvarDataMessage::RowSet) + kBlock;
    Unknowns unknowns;
    const size_t unread =
        EachField(data, length, [&](uint32_t number, uint32_t wire, const unsigned char* body, uint64_t len, uint64_t) {
            if (number == 2 && wire == 2)
                n += columnCost(body, len);
            else if (number != 1 || wire != 0)
                n += unknowns.cost(wire, len);
        });
    return n + unread;
}

size_t metaDataCost(const unsigned char* data, uint64_t length)
{
    size_t n = sizeof(ZelvarDataMessage::MetaData) + kBlock;
    Unknowns unknowns;
    const size_t unread =
        EachField(data, length, [&](uint32_t number, uint32_t wire, const unsigned char* body, uint64_t len, uint64_t) {
            if (number == 2 && wire == 2) {
                // A column description: texts 1, 2, 4 and 5, the type 3, numbers 6 to 9.
                n += plainCost(
                    sizeof(ZelvarDataMessage::ColumnMetaData), body, len, [](uint32_t f, uint32_t w, uint64_t v) {
                        if (w == 2) return f == 1 || f == 2 || f == 4 || f == 5;
                        if (w != 0) return false;
                        return f == 3 ? enumValue(&ZelvarDataMessage::ColumnType_IsValid, v) : f >= 6 && f <= 9;
                    });
            } else if (number == 3 && wire == 2) {
                // Query times: doubles.
                n += plainCost(sizeof(ZelvarDataMessage::QueryTime), body, len,
                               [](uint32_t f, uint32_t w, uint64_t) { return w == 1 && f >= 1 && f <= 6; });
            } else if (number != 1 || wire != 0) {
                n += unknowns.cost(wire, len);
            }
        });
    return n + unread;
}

size_t respondCost(const unsigned char* data, size_t length, bool* metadata)
{
    size_t n = sizeof(ZelvarDataMessage::Respond);
    Unknowns unknowns;
    const size_t unread = EachField(
        data, length, [&](uint32_t number, uint32_t wire, const unsigned char* body, uint64_t len, uint64_t v) {
            if (wire == 0) {
                const bool known = number == 2 ||
                                   (number == 1 && enumValue(&ZelvarDataMessage::Respond_RespontType_IsValid, v)) ||
                                   (number == 3 && enumValue(&ZelvarDataMessage::Respond_Status_IsValid, v)) ||
                                   (number == 8 && enumValue(&ZelvarDataMessage::Respond_DisplayType_IsValid, v));
                if (!known) n += unknowns.cost(wire, len);
                return;
            }
            if (wire != 2) {
                n += unknowns.cost(wire, len);
                return;
            }
            switch (number) {
            case 4:
                n += plainCost(sizeof(ZelvarDataMessage::Error), body, len, [](uint32_t f, uint32_t w, uint64_t) {
                    return (f == 1 && w == 0) || (f == 2 && w == 2);
                });
                break;
            case 5:
                if (metadata) *metadata = true;
                n += metaDataCost(body, len);
                break;
            case 6: n += rowSetCost(body, len); break;
            case 7:
            case 9:
            case 12:
            case 13: n += textCost(len); break;
            case 10:
                n += plainCost(sizeof(ZelvarDataMessage::ExternalDatasourceCapabilityRespond), body, len,
                               [](uint32_t f, uint32_t w, uint64_t) { return w == 0 && f >= 1 && f <= 4; });
                break;
            case 11:
                n += plainCost(sizeof(ZelvarDataMessage::Acknowledge), body, len,
                               [](uint32_t f, uint32_t w, uint64_t) { return f == 1 && w == 2; });
                break;
            default: n += unknowns.cost(wire, len);
            }
        });
    return n + unread;
}

// The most one wire byte can cost: a group's start (its entry and list, and
// the list of the message it opens in), or half of the emptiest sub-message.
constexpr size_t maxOf(size_t a, size_t b) { return a > b ? a : b; }
constexpr size_t kHalfMessage =
    (maxOf(maxOf(sizeof(ZelvarDataMessage::Column), sizeof(ZelvarDataMessage::ColumnMetaData)),
           maxOf(maxOf(sizeof(ZelvarDataMessage::RowSet), sizeof(ZelvarDataMessage::MetaData)),
                 maxOf(sizeof(ZelvarDataMessage::QueryTime), sizeof(ZelvarDataMessage::Error)))) +
     kBlock + kUnknownSet + 1) /
    2;
constexpr size_t kPerByte = maxOf(kUnknownField + 2 * kUnknownSet, kHalfMessage);

}  // namespace

size_t parsedSizeBound(size_t length) { return sizeof(ZelvarDataMessage::Respond) + kUnknownSet + length * kPerByte; }

size_t estimateParsedSize(const char* data, size_t length)
{
    return respondCost(reinterpret_cast<const unsigned char*>(data), length, nullptr);
}

size_t estimateParsedSize(const char* data, size_t length, bool& metadata)
{
    metadata = false;
    return respondCost(reinterpret_cast<const unsigned char*>(data), length, &metadata);
}

}  // namespace ZelvarData
