// Memory of one parse carved from a few blocks and freed together: the token
// texts, and the nodes that the tree holder takes over. Each thread keeps a
// bounded pool of blocks, and the large buffers of a parse, for its next
// parses, so that a long statement after the first grows no heap.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Simba {
namespace SQLEngine {

class PSParseNode;

class PSArena {
public:
    PSArena();
    ~PSArena();
    PSArena(PSArena&& in_other) noexcept;
    PSArena& operator=(PSArena&& in_other) noexcept;
    PSArena(const PSArena&) = delete;
    PSArena& operator=(const PSArena&) = delete;

    // in_size bytes aligned for any object; throws std::bad_alloc.
    void* Allocate(std::size_t in_size)
    {
        // Inline while the current block has room; Carve takes a new one.
        const std::size_t skip = m_left % PIECE_ALIGNMENT;
        const std::size_t size = (in_size + (in_size == 0) + PIECE_ALIGNMENT - 1) & ~(PIECE_ALIGNMENT - 1);
        if (size + skip > m_left) { return Carve(in_size, true); }
        char* piece = m_cursor + skip;
        m_cursor = piece + size;
        m_left -= skip + size;
        return piece;
    }
    // in_size bytes of text, without alignment; throws std::bad_alloc.
    char* AllocateText(std::size_t in_size)
    {
        const std::size_t size = in_size + (in_size == 0);
        if (size > m_left) { return static_cast<char*>(Carve(in_size, false)); }
        char* piece = m_cursor;
        m_cursor += size;
        m_left -= size;
        return piece;
    }
    // Frees every block (or gives it back to the thread's pool); what was carved from them is gone.
    void Release();

private:
    static constexpr std::size_t PIECE_ALIGNMENT = alignof(std::max_align_t);

    struct Block {
        char* memory;
        std::size_t size;
    };

    void* Carve(std::size_t in_size, bool in_aligned);
    void Reset();
    void AddBlock(const Block& in_block);

    // The first block, then the later ones.
    Block m_first;
    std::vector<Block> m_blocks;
    char* m_cursor;
    std::size_t m_left;
};

// The node list of a parse, empty, with the capacity the thread kept from an
// earlier one when that is at least in_capacity; and the way back.
std::vector<PSParseNode*> PSTakeNodeList(std::size_t in_capacity);
void PSKeepNodeList(std::vector<PSParseNode*>&& io_list);

// The same for the narrow texts of a parse.
std::string PSTakeText(std::size_t in_capacity);
void PSKeepText(std::string&& io_text);

// A child array of a nonterminal of in_capacity entries (a power of two);
// large ones come from and go back to the thread's kept arrays.
PSParseNode** PSTakeChildArray(std::size_t in_capacity);
void PSKeepChildArray(PSParseNode** in_array, std::size_t in_capacity);

// Wide texts of the generator: a text of at least PS_LARGE_WIDE_TEXT
// characters is large. The thread's kept texts, small and large, are lent
// whole to one generator at a time and taken back, within bounds.
const std::size_t PS_LARGE_WIDE_TEXT = 2048;
void PSLendWideTexts(std::vector<std::u16string>& out_small, std::vector<std::u16string>& out_large);
void PSReturnWideTexts(std::vector<std::u16string>& io_small, std::vector<std::u16string>& io_large);
// A wide text given back for the generator's next use.
void PSKeepWideText(std::u16string&& io_text);

}  // namespace SQLEngine
}  // namespace Simba
