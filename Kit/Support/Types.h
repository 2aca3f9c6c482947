// Fixed-width types used across the kit's interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Simba {
namespace Support {

typedef std::int8_t simba_int8;
typedef std::uint8_t simba_uint8;
typedef std::int16_t simba_int16;
typedef std::uint16_t simba_uint16;
typedef std::int32_t simba_int32;
typedef std::uint32_t simba_uint32;
typedef std::int64_t simba_int64;
typedef std::uint64_t simba_uint64;
typedef std::uint8_t simba_byte;
typedef std::intptr_t simba_signed_native;
typedef std::uintptr_t simba_unsigned_native;
typedef double simba_double64;
typedef float simba_double32;

// An opaque platform handle: the module handle of the library, a parent window.
typedef void* simba_handle;

// Pass as the maximum size of a retrieval to ask for the whole value.
const simba_signed_native RETRIEVE_ALL_DATA = -1;

}  // namespace Support
}  // namespace Simba
