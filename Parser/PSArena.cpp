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

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer sees every block freed.
const std::size_t KEPT_BLOCKS = 0;
#else
const std::size_t KEPT_BLOCKS = 4;
#endif

// First blocks this thread's arenas gave back; none kept once the thread ends.
struct KeptBlocks {
    ~KeptBlocks() { ended = true; }
    std::unique_ptr<char[]> blocks[KEPT_BLOCKS + 1];
    std::size_t count = 0;
    bool ended = false;
};
thread_local KeptBlocks t_kept;

std::unique_ptr<char[]> TakeFirstBlock()
{
    if (!t_kept.ended && t_kept.count > 0) { return std::move(t_kept.blocks[--t_kept.count]); }
    return std::unique_ptr<char[]>(new char[FIRST_BLOCK_SIZE]);
}

void GiveBackFirstBlock(std::unique_ptr<char[]>& io_block)
{
    if (io_block && !t_kept.ended && t_kept.count < KEPT_BLOCKS) {
        t_kept.blocks[t_kept.count++] = std::move(io_block);
    }
    io_block.reset();
}

}  // namespace

PSArena::PSArena() : m_cursor(nullptr), m_left(0), m_nextBlockSize(FIRST_BLOCK_SIZE) {}

PSArena::~PSArena() { GiveBackFirstBlock(m_first); }

PSArena::PSArena(PSArena&& in_other) noexcept
    : m_first(std::move(in_other.m_first)), m_blocks(std::move(in_other.m_blocks)), m_cursor(in_other.m_cursor),
      m_left(in_other.m_left), m_nextBlockSize(in_other.m_nextBlockSize)
{
    in_other.m_blocks.clear();
    in_other.m_cursor = nullptr;
    in_other.m_left = 0;
    in_other.m_nextBlockSize = FIRST_BLOCK_SIZE;
}

PSArena& PSArena::operator=(PSArena&& in_other) noexcept
{
    if (this != &in_other) {
        GiveBackFirstBlock(m_first);
        m_first = std::move(in_other.m_first);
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
        if (!m_first) {
            m_first = TakeFirstBlock();
            m_cursor = m_first.get();
        } else {
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.emplace_back(new char[m_nextBlockSize]);
            m_cursor = m_blocks.back().get();
        }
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
    GiveBackFirstBlock(m_first);
    m_blocks.clear();
    m_cursor = nullptr;
    m_left = 0;
    m_nextBlockSize = FIRST_BLOCK_SIZE;
}

}  // namespace SQLEngine
}  // namespace Simba
