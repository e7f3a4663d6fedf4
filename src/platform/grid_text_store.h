#pragma once
// Room for a grid's cell texts: a few large blocks handed out front to back,
// so that filling a grid of many rows costs a handful of allocations rather
// than one or two per row. Memory given back is only counted; once most of
// it is unused, the grid copies its live texts aside and fills its blocks
// again from the front, as a list that is emptied and refilled keeps its
// room.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Memory for a grid's large arrays. Large requests are asked to be backed by
// huge pages where the system offers them: a large grid's arrays span
// thousands of small pages, each a fault on first touch, and a fault is dear
// on a virtual machine. Given back with releaseGridMemory.
void* allocateGridMemory(std::size_t bytes);
void releaseGridMemory(void* p) noexcept;

// An allocator for the grid's row array, on the memory above.
template <class T>
struct GridAllocator {
    using value_type = T;
    GridAllocator() = default;
    template <class U>
    GridAllocator(const GridAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateGridMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { releaseGridMemory(p); }
    template <class U>
    bool operator==(const GridAllocator<U>&) const noexcept { return true; }
};

class GridTextStore {
public:
    GridTextStore() = default;
    GridTextStore(const GridTextStore&) = delete;
    GridTextStore& operator=(const GridTextStore&) = delete;
    ~GridTextStore();

    // Room for `words` 32-bit words, 4-byte aligned, valid until rewind().
    std::uint32_t* allocate(std::size_t words);
    // Grows the block handed out last, in place, when its block has the room;
    // false otherwise.
    bool extend(const std::uint32_t* start, std::size_t words, std::size_t more) {
        if (start + words != next_ || more > left_) return false;
        next_ += more;
        left_ -= more;
        handedOut_ += more;
        return true;
    }
    // Counts words handed out earlier as no longer used.
    void release(std::size_t words) { unused_ += words; }
    // Whether most of what was handed out is unused, and enough of it to be
    // worth moving the rest.
    bool worthCompacting() const { return unused_ > kCompactAfterWords && unused_ * 2 > handedOut_; }
    std::size_t liveWords() const { return handedOut_ - unused_; }
    // Hands the blocks out again from the front: everything handed out
    // before is unused.
    void rewind();

private:
    static constexpr std::size_t kFirstBlockWords = 1024;
    static constexpr std::size_t kLargestBlockWords = std::size_t(2) << 20;  // 8 MiB
    static constexpr std::size_t kCompactAfterWords = std::size_t(16) << 10;

    struct Block {
        std::uint32_t* start;
        std::size_t words;
    };
    // The size of the block made after `reserved` words, before what one
    // allocation needs.
    static std::size_t nextBlockWords(std::size_t reserved);
    Block newBlock(std::size_t atLeast);
    void useBlock(std::size_t i);

    std::vector<Block> blocks_;
    std::size_t current_ = 0;    // the block handed out from
    std::uint32_t* next_ = nullptr;
    std::size_t left_ = 0;       // words left in the current block
    std::size_t reserved_ = 0;   // words in every block
    std::size_t handedOut_ = 0;
    std::size_t unused_ = 0;
};

}  // namespace platform
