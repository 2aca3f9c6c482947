#include "tools/StaticObjectsPool.h"

#include <cstdlib>
#include <new>

namespace ZelvarData {

ReceiveBuffer::ReceiveBuffer(uint64_t size) : capacity(size), data(nullptr) {
    if (size > 0) {
        data = static_cast<char*>(std::malloc(size));
        if (!data) throw std::bad_alloc();
    }
}

ReceiveBuffer::~ReceiveBuffer() { std::free(data); }

} // namespace ZelvarData
