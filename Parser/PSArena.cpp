#include "Parser/PSArena.h"

#include <cstdint>
#include <utility>

namespace Simba {
namespace SQLEngine {

namespace {

const std::size_t ALIGNMENT = alignof(std::max_align_t);
const std::size_t FIRST_BLOCK_SIZE = 8 * 1024;
// Below the allocator's own mapping threshold, so blocks come from its heap.
const std::size_t LARGEST_BLOCK_SIZE = 64 * 1024;

std::size_t RoundUp(std::size_t in_size) { return (in_size + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }

}  // namespace

PSArena::PSArena() : m_cursor(nullptr), m_left(0), m_nextBlockSize(FIRST_BLOCK_SIZE) {}

PSArena::PSArena(PSArena&& in_other) noexcept
    : m_blocks(std::move(in_other.m_blocks)), m_cursor(in_other.m_cursor), m_left(in_other.m_left),
      m_nextBlockSize(in_other.m_nextBlockSize)
{
    in_other.m_blocks.clear();
    in_other.m_cursor = nullptr;
    in_other.m_left = 0;
    in_other.m_nextBlockSize = FIRST_BLOCK_SIZE;
}

PSArena& PSArena::operator=(PSArena&& in_other) noexcept
{
    if (this != &in_other) {
        m_blocks = std::move(in_other.m_blocks);
        m_cursor = in_other.m_cursor;
        m_left = in_other.m_left;
        m_nextBlockSize = in_other.m_nextBlockSize;
        in_other.m_blocks.clear();
        in_other.m_cursor = nullptr;
        in_other.m_left = 0;
        in_other.m_nextBlockSize = FIRST_BLOCK_SIZE;
    }
    return *this;
}

void* PSArena::Carve(std::size_t in_size, bool in_aligned)
{
    if (in_aligned && m_left % ALIGNMENT != 0) {
        const std::size_t skip = m_left % ALIGNMENT;
        m_cursor += skip;
        m_left -= skip;
    }
    const std::size_t size = in_aligned ? RoundUp(in_size == 0 ? 1 : in_size) : (in_size == 0 ? 1 : in_size);
    if (size > m_left) {
        if (size > m_nextBlockSize / 4) {
            // A large piece gets a block of its own; the current block stays in use.
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.emplace_back(new char[size]);
            return m_blocks.back().get();
        }
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.emplace_back(new char[m_nextBlockSize]);
        m_cursor = m_blocks.back().get();
        m_left = m_nextBlockSize;
        if (m_nextBlockSize < LARGEST_BLOCK_SIZE) { m_nextBlockSize *= 2; }
    }
    char* piece = m_cursor;
    m_cursor += size;
    m_left -= size;
    return piece;
}

void PSArena::Release()
{
    m_blocks.clear();
    m_cursor = nullptr;
    m_left = 0;
    m_nextBlockSize = FIRST_BLOCK_SIZE;
}

}  // namespace SQLEngine
}  // namespace Simba
