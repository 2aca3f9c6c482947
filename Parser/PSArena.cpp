// PSArena: the blocks of one parse and each thread's kept blocks and buffers,
// handed back when the parse's tree is destroyed.
#include "Parser/PSArena.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace Simba {
namespace SQLEngine {

namespace {

const std::size_t ALIGNMENT = alignof(std::max_align_t);
const std::size_t FIRST_BLOCK_SIZE = 8 * 1024;
// Below the allocator's own mapping threshold, so blocks come from its heap.
const std::size_t FULL_BLOCK_SIZE = 64 * 1024;

std::size_t RoundUp(std::size_t in_size) { return (in_size + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }

// Kept blocks and arrays are poisoned for AddressSanitizer until taken again.
const std::size_t KEPT_FIRST_BLOCKS = 4;
// 8 MiB a thread at most.
const std::size_t KEPT_FULL_BLOCKS = 128;

// Child arrays of 2^3 to 2^17 entries are kept, a few of each size.
const std::size_t SMALLEST_KEPT_ARRAY_BITS = 3;
const std::size_t LARGEST_KEPT_ARRAY_BITS = 17;
const std::size_t KEPT_ARRAYS_OF_A_SIZE = 2;

// Buffers larger than these are freed rather than kept.
const std::size_t KEPT_NODE_LIST_CAPACITY = std::size_t(1) << 18;
const std::size_t KEPT_TEXT_CAPACITY = std::size_t(1) << 20;
const std::size_t KEPT_TEXTS = 4;
const std::size_t KEPT_SMALL_WIDE_TEXTS = 64;
const std::size_t KEPT_LARGE_WIDE_TEXTS = 16;

// What this thread's parses gave back; nothing kept once the thread ends.
struct Kept {
    ~Kept()
    {
        ended = true;
        for (char* block : firstBlocks) { Free(block, FIRST_BLOCK_SIZE); }
        for (char* block : fullBlocks) { Free(block, FULL_BLOCK_SIZE); }
        for (std::size_t bits = 0; bits <= LARGEST_KEPT_ARRAY_BITS; ++bits) {
            for (PSParseNode** array : childArrays[bits]) {
                ASAN_UNPOISON_MEMORY_REGION(array, (std::size_t(1) << bits) * sizeof(PSParseNode*));
                delete[] array;
            }
        }
    }
    std::vector<PSParseNode**> childArrays[LARGEST_KEPT_ARRAY_BITS + 1];
    std::vector<char*> firstBlocks;
    std::vector<char*> fullBlocks;
    std::vector<PSParseNode*> nodeList;
    std::vector<std::string> texts;
    std::vector<std::u16string> smallWideTexts;
    std::vector<std::u16string> largeWideTexts;
    bool ended = false;

    static void Free(char* in_block, std::size_t in_size)
    {
        ASAN_UNPOISON_MEMORY_REGION(in_block, in_size);
        delete[] in_block;
    }
};
// Where this thread's copy is: a plain pointer, found with one look-up (a
// look-up of a thread_local in a shared library is a call, two for one with
// a destructor).
thread_local Kept* t_keptAt = nullptr;

__attribute__((noinline)) Kept* FirstKept()
{
    thread_local Kept t_kept;
    t_keptAt = &t_kept;
    return &t_kept;
}

// This thread's copy, looked up once per function: the compiler would look
// it up again after every call it makes unless the address comes from where
// it cannot see.
Kept& ThreadKept()
{
    Kept* kept = t_keptAt;
    if (kept == nullptr) { kept = FirstKept(); }
    asm("" : "+r"(kept));
    return *kept;
}

char* TakeBlock(std::size_t in_size)
{
    Kept& kept = ThreadKept();
    std::vector<char*>& pool = in_size == FIRST_BLOCK_SIZE ? kept.firstBlocks : kept.fullBlocks;
    if (!kept.ended && !pool.empty()) {
        char* block = pool.back();
        pool.pop_back();
        ASAN_UNPOISON_MEMORY_REGION(block, in_size);
        return block;
    }
    return new char[in_size];
}

void GiveBack(char* in_block, std::size_t in_size)
{
    Kept& kept = ThreadKept();
    if (!kept.ended) {
        std::vector<char*>* pool = nullptr;
        std::size_t bound = 0;
        if (in_size == FIRST_BLOCK_SIZE) {
            pool = &kept.firstBlocks;
            bound = KEPT_FIRST_BLOCKS;
        } else if (in_size == FULL_BLOCK_SIZE) {
            pool = &kept.fullBlocks;
            bound = KEPT_FULL_BLOCKS;
        }
        if (pool != nullptr && pool->size() < bound) {
            if (pool->capacity() == 0) { pool->reserve(bound); }
            pool->push_back(in_block);
            ASAN_POISON_MEMORY_REGION(in_block, in_size);
            return;
        }
    }
    delete[] in_block;
}

}  // namespace

PSArena::PSArena() : m_first{nullptr, 0}, m_cursor(nullptr), m_left(0) {}

PSArena::~PSArena() { Release(); }

PSArena::PSArena(PSArena&& in_other) noexcept
    : m_first(in_other.m_first), m_blocks(std::move(in_other.m_blocks)), m_cursor(in_other.m_cursor),
      m_left(in_other.m_left)
{
    in_other.Reset();
}

PSArena& PSArena::operator=(PSArena&& in_other) noexcept
{
    if (this != &in_other) {
        Release();
        m_first = in_other.m_first;
        m_blocks = std::move(in_other.m_blocks);
        m_cursor = in_other.m_cursor;
        m_left = in_other.m_left;
        in_other.Reset();
    }
    return *this;
}

void PSArena::Reset()
{
    m_first = Block{nullptr, 0};
    m_blocks.clear();
    m_cursor = nullptr;
    m_left = 0;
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
        // The first block is small, every later one full size.
        const std::size_t blockSize = m_first.memory == nullptr ? FIRST_BLOCK_SIZE : FULL_BLOCK_SIZE;
        if (size > blockSize / 4) {
            // A large piece gets a block of its own; the current block stays in use.
            std::unique_ptr<char[]> memory(new char[size]);
            AddBlock(Block{memory.get(), size});
            return memory.release();
        }
        char* memory = TakeBlock(blockSize);
        try {
            AddBlock(Block{memory, blockSize});
        } catch (...) {
            GiveBack(memory, blockSize);
            throw;
        }
        m_cursor = memory;
        m_left = blockSize;
    }
    char* piece = m_cursor;
    m_cursor += size;
    m_left -= size;
    return piece;
}

void PSArena::AddBlock(const Block& in_block)
{
    if (m_first.memory == nullptr) {
        m_first = in_block;
    } else {
        m_blocks.push_back(in_block);
    }
}

void PSArena::Release()
{
    // Later blocks first, so the first ones are taken again first.
    for (std::size_t i = m_blocks.size(); i-- > 0;) { GiveBack(m_blocks[i].memory, m_blocks[i].size); }
    m_blocks.clear();
    if (m_first.memory != nullptr) { GiveBack(m_first.memory, m_first.size); }
    m_first = Block{nullptr, 0};
    m_cursor = nullptr;
    m_left = 0;
}

namespace {

// The size class of a child array that is kept, or 0.
std::size_t ArrayBits(std::size_t in_capacity)
{
    for (std::size_t bits = SMALLEST_KEPT_ARRAY_BITS; bits <= LARGEST_KEPT_ARRAY_BITS; ++bits) {
        if (in_capacity == (std::size_t(1) << bits)) { return bits; }
    }
    return 0;
}

}  // namespace

PSParseNode** PSTakeChildArray(std::size_t in_capacity)
{
    Kept& kept = ThreadKept();
    const std::size_t bits = ArrayBits(in_capacity);
    if (bits != 0 && !kept.ended && !kept.childArrays[bits].empty()) {
        PSParseNode** array = kept.childArrays[bits].back();
        kept.childArrays[bits].pop_back();
        ASAN_UNPOISON_MEMORY_REGION(array, in_capacity * sizeof(PSParseNode*));
        return array;
    }
    return new PSParseNode*[in_capacity];
}

void PSKeepChildArray(PSParseNode** in_array, std::size_t in_capacity)
{
    Kept& kept = ThreadKept();
    const std::size_t bits = ArrayBits(in_capacity);
    if (bits != 0 && !kept.ended && kept.childArrays[bits].size() < KEPT_ARRAYS_OF_A_SIZE) {
        if (kept.childArrays[bits].capacity() == 0) { kept.childArrays[bits].reserve(KEPT_ARRAYS_OF_A_SIZE); }
        kept.childArrays[bits].push_back(in_array);
        ASAN_POISON_MEMORY_REGION(in_array, in_capacity * sizeof(PSParseNode*));
        return;
    }
    delete[] in_array;
}

std::vector<PSParseNode*> PSTakeNodeList(std::size_t in_capacity)
{
    Kept& kept = ThreadKept();
    std::vector<PSParseNode*> list;
    if (!kept.ended && kept.nodeList.capacity() >= in_capacity) { list.swap(kept.nodeList); }
    list.clear();
    list.reserve(in_capacity);
    return list;
}

void PSKeepNodeList(std::vector<PSParseNode*>&& io_list)
{
    Kept& kept = ThreadKept();
    if (kept.ended || io_list.capacity() > KEPT_NODE_LIST_CAPACITY || io_list.capacity() <= kept.nodeList.capacity()) {
        return;
    }
    io_list.clear();
    kept.nodeList.swap(io_list);
}

std::string PSTakeText(std::size_t in_capacity)
{
    Kept& kept = ThreadKept();
    std::string text;
    if (!kept.ended) {
        // The smallest kept text that is large enough.
        std::size_t best = kept.texts.size();
        for (std::size_t i = 0; i < kept.texts.size(); ++i) {
            const std::size_t capacity = kept.texts[i].capacity();
            if (capacity >= in_capacity && (best == kept.texts.size() || capacity < kept.texts[best].capacity())) {
                best = i;
            }
        }
        if (best < kept.texts.size()) {
            text.swap(kept.texts[best]);
            kept.texts.erase(kept.texts.begin() + static_cast<std::ptrdiff_t>(best));
        }
    }
    text.clear();
    text.reserve(in_capacity);
    return text;
}

void PSKeepText(std::string&& io_text)
{
    Kept& kept = ThreadKept();
    // Short texts live inside the string.
    if (kept.ended || io_text.capacity() <= 15 || io_text.capacity() > KEPT_TEXT_CAPACITY) { return; }
    std::vector<std::string>& texts = kept.texts;
    if (texts.capacity() == 0) { texts.reserve(KEPT_TEXTS); }
    if (texts.size() == KEPT_TEXTS) {
        // The smallest kept text makes room for a larger one.
        auto smallest = std::min_element(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            return a.capacity() < b.capacity();
        });
        if (smallest->capacity() >= io_text.capacity()) { return; }
        texts.erase(smallest);
    }
    io_text.clear();
    texts.push_back(std::move(io_text));
}

void PSLendWideTexts(std::vector<std::u16string>& out_small, std::vector<std::u16string>& out_large)
{
    Kept& kept = ThreadKept();
    if (kept.ended) { return; }
    out_small.swap(kept.smallWideTexts);
    out_large.swap(kept.largeWideTexts);
}

void PSReturnWideTexts(std::vector<std::u16string>& io_small, std::vector<std::u16string>& io_large)
{
    Kept& kept = ThreadKept();
    if (kept.ended) { return; }
    if (kept.smallWideTexts.empty() && kept.largeWideTexts.empty()) {
        io_small.swap(kept.smallWideTexts);
        io_large.swap(kept.largeWideTexts);
        if (kept.smallWideTexts.size() > KEPT_SMALL_WIDE_TEXTS) { kept.smallWideTexts.resize(KEPT_SMALL_WIDE_TEXTS); }
        std::vector<std::u16string>& large = kept.largeWideTexts;
        large.erase(std::remove_if(
                        large.begin(), large.end(),
                        [](const std::u16string& a) { return a.capacity() * sizeof(char16_t) > KEPT_TEXT_CAPACITY; }),
                    large.end());
        if (large.size() > KEPT_LARGE_WIDE_TEXTS) {
            // The largest are kept.
            std::sort(large.begin(), large.end(),
                      [](const std::u16string& a, const std::u16string& b) { return a.capacity() > b.capacity(); });
            large.resize(KEPT_LARGE_WIDE_TEXTS);
        }
        return;
    }
    for (std::u16string& text : io_small) { PSKeepWideText(std::move(text)); }
    for (std::u16string& text : io_large) { PSKeepWideText(std::move(text)); }
}

void PSKeepWideText(std::u16string&& io_text)
{
    Kept& kept = ThreadKept();
    const std::size_t capacity = io_text.capacity();
    if (kept.ended || capacity <= 7 || capacity * sizeof(char16_t) > KEPT_TEXT_CAPACITY) { return; }
    io_text.clear();
    if (capacity < PS_LARGE_WIDE_TEXT) {
        std::vector<std::u16string>& small = kept.smallWideTexts;
        if (small.size() < KEPT_SMALL_WIDE_TEXTS) { small.push_back(std::move(io_text)); }
        return;
    }
    std::vector<std::u16string>& large = kept.largeWideTexts;
    if (large.size() == KEPT_LARGE_WIDE_TEXTS) {
        // The smallest kept text makes room for a larger one.
        auto smallest =
            std::min_element(large.begin(), large.end(), [](const std::u16string& a, const std::u16string& b) {
                return a.capacity() < b.capacity();
            });
        if (smallest->capacity() >= capacity) { return; }
        large.erase(smallest);
    }
    large.push_back(std::move(io_text));
}

}  // namespace SQLEngine
}  // namespace Simba
