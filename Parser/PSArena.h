// Memory of one parse carved from a few growing blocks and freed together:
// the token texts, and the nodes that the tree holder takes over. Each
// thread keeps a few first blocks for its next parses.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Simba {
namespace SQLEngine {

class PSArena {
public:
    PSArena();
    ~PSArena();
    PSArena(PSArena&& in_other) noexcept;
    PSArena& operator=(PSArena&& in_other) noexcept;
    PSArena(const PSArena&) = delete;
    PSArena& operator=(const PSArena&) = delete;

    // in_size bytes aligned for any object; throws std::bad_alloc.
    void* Allocate(std::size_t in_size) { return Carve(in_size, true); }
    // in_size bytes of text, without alignment; throws std::bad_alloc.
    char* AllocateText(std::size_t in_size) { return static_cast<char*>(Carve(in_size, false)); }
    // Frees every block; what was carved from them is gone.
    void Release();

private:
    void* Carve(std::size_t in_size, bool in_aligned);

    std::unique_ptr<char[]> m_first;  // the first block of the first size; kept by the thread after
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_cursor;
    std::size_t m_left;
    std::size_t m_nextBlockSize;
};

}  // namespace SQLEngine
}  // namespace Simba
