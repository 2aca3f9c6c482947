#include "tools/StaticObjectsPool.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <type_traits>

namespace ZelvarData {

ReceiveBuffer::ReceiveBuffer(uint64_t size) : capacity(size), data(nullptr)
{
    if (size > 0) {
        data = static_cast<char*>(std::malloc(size));
        if (!data) throw std::bad_alloc();
    }
}

ReceiveBuffer::~ReceiveBuffer() { std::free(data); }

boost::posix_time::ptime poolLocalTime()
{
    // Plain bytes, so the thread's copy needs no constructor: one look-up
    // of it instead of two.
    using Time = boost::posix_time::ptime;
    static_assert(std::is_trivially_copyable<Time>::value, "a time copies as bytes");
    struct Clock {
        std::time_t second;
        alignas(Time) unsigned char value[sizeof(Time)];
    };
    thread_local Clock clock = {-1, {}};
    Clock& c = clock;
    const std::time_t now = std::time(nullptr);
    if (now != c.second) {
        const Time value = boost::posix_time::second_clock::local_time();
        std::memcpy(c.value, &value, sizeof value);
        c.second = now;
    }
    Time value;
    std::memcpy(&value, c.value, sizeof value);
    return value;
}

namespace {
// A heap block: the allocator's word beside the object, and the pointer
// that a repeated field keeps to it.
constexpr size_t kBlock = 16 + sizeof(void*);

size_t textSize(const std::string& s)
{
    // Short texts live inside the string object.
    return s.capacity() > 15 ? s.capacity() + 1 + 16 : 0;
}

size_t textsSize(const google::protobuf::RepeatedPtrField<std::string>& texts)
{
    size_t n = static_cast<size_t>(texts.size()) * (sizeof(std::string) + kBlock);
    for (const std::string& s : texts) n += textSize(s);
    return n;
}

template<typename T> size_t arraySize(const google::protobuf::RepeatedField<T>& a)
{
    return static_cast<size_t>(a.Capacity()) * sizeof(T);
}
}  // namespace

size_t respondParsedSize(const ZelvarDataMessage::Respond& r)
{
    size_t n = sizeof(ZelvarDataMessage::Respond);
    if (r.has_error()) n += sizeof(ZelvarDataMessage::Error) + kBlock + textSize(r.error().errormessage());
    if (r.has_metadata()) {
        const auto& cols = r.metadata().columnmetadata();
        n += sizeof(ZelvarDataMessage::MetaData) + kBlock;
        for (const auto& c : cols)
            n += sizeof(ZelvarDataMessage::ColumnMetaData) + kBlock + textSize(c.label()) + textSize(c.name()) +
                 textSize(c.tablename()) + textSize(c.schemaname());
    }
    if (r.has_rows()) {
        n += sizeof(ZelvarDataMessage::RowSet) + kBlock;
        for (const auto& c : r.rows().column())
            n += sizeof(ZelvarDataMessage::Column) + kBlock + arraySize(c.isnull()) + arraySize(c.value32()) +
                 arraySize(c.value64()) + arraySize(c.valuefloat()) + arraySize(c.valuedouble()) +
                 textsSize(c.valuestring()) + textsSize(c.valuebytes());
    }
    return n;
}

}  // namespace ZelvarData
