// The reply message and receive buffer pools, and their cleanup threads.
#include "tools/StaticObjectsPool.h"

#include <malloc.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <stdexcept>

#include <google/protobuf/unknown_field_set.h>

namespace ZelvarData {

// Capacity is set before the allocation; if malloc fails the constructor throws, so no half-built
// buffer is left behind. A size of 0 leaves data null, and the destructor's free(nullptr) does
// nothing.
ReceiveBuffer::ReceiveBuffer(uint64_t size) : capacity(size), data(nullptr)
{
    if (size > 0) {
        data = static_cast<char*>(std::malloc(size));
        if (!data) throw std::bad_alloc();
    }
}

ReceiveBuffer::~ReceiveBuffer() { std::free(data); }

// With a pad of 0, glibc's malloc_trim keeps no spare memory at the top of the heap when it
// returns free pages to the system.
void givePagesBack() noexcept { ::malloc_trim(0); }

boost::posix_time::ptime poolLocalTime(std::time_t when)
{
    std::tm local;
    // localtime_r returns null on failure; the resulting throw is caught by the pool's cleanup
    // thread, which retries at its next pass.
    if (!::localtime_r(&when, &local)) throw std::runtime_error("could not convert to local time");
    return boost::posix_time::ptime_from_tm(local);
}

namespace {
// A heap block: the allocator's word beside the object, and the pointer
// that a repeated field keeps to it.
constexpr size_t kBlock = 16 + sizeof(void*);

// Example: a capacity of 15 or less counts 0, while a capacity of 30 counts 30 + 1 + 16 = 47
// bytes.
size_t textSize(const std::string& s)
{
    // Short texts live inside the string object.
    return s.capacity() > 15 ? s.capacity() + 1 + 16 : 0;
}

size_t textsSize(const google::protobuf::RepeatedPtrField<std::string>& texts)
{
    // Each element counts its string object and one heap block, plus any text stored outside that
    // object.
    size_t n = static_cast<size_t>(texts.size()) * (sizeof(std::string) + kBlock);
    for (const std::string& s : texts) n += textSize(s);
    return n;
}

template<typename T> size_t arraySize(const google::protobuf::RepeatedField<T>& a)
{
    // Capacity rather than size is used, because a cleared field keeps its reserved storage.
    return static_cast<size_t>(a.Capacity()) * sizeof(T);
}

// The fields a message's parse kept aside, and their list.
template<typename M> size_t unknownSize(const M& m)
{
    const google::protobuf::UnknownFieldSet& fields = m.unknown_fields();
    // An empty set counts 0; otherwise the count is the set's storage plus one block for its list.
    return fields.empty() ? 0 : kBlock + fields.SpaceUsedExcludingSelfLong();
}
}  // namespace

size_t respondParsedSize(const ZelvarDataMessage::Respond& r)
{
    size_t n = sizeof(ZelvarDataMessage::Respond) + unknownSize(r);
    // Each sub-message that is present counts as its object plus one block, plus its own texts and
    // unknown fields.
    if (r.has_error())
        n += sizeof(ZelvarDataMessage::Error) + kBlock + textSize(r.error().errormessage()) + unknownSize(r.error());
    if (r.has_metadata()) {
        const auto& cols = r.metadata().columnmetadata();
        n += sizeof(ZelvarDataMessage::MetaData) + kBlock + unknownSize(r.metadata());
        for (const auto& c : cols)
            n += sizeof(ZelvarDataMessage::ColumnMetaData) + kBlock + textSize(c.label()) + textSize(c.name()) +
                 textSize(c.tablename()) + textSize(c.schemaname()) + unknownSize(c);
    }
    if (r.has_rows()) {
        n += sizeof(ZelvarDataMessage::RowSet) + kBlock + unknownSize(r.rows());
        for (const auto& c : r.rows().column())
            n += sizeof(ZelvarDataMessage::Column) + kBlock + arraySize(c.isnull()) + arraySize(c.value32()) +
                 arraySize(c.value64()) + arraySize(c.valuefloat()) + arraySize(c.valuedouble()) +
                 textsSize(c.valuestring()) + textsSize(c.valuebytes()) + unknownSize(c);
    }
    return n;
}

}  // namespace ZelvarData
