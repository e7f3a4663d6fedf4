#include "platform/grid_text_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// `bytes` rounded up to whole huge pages.
std::size_t wholeHugePages(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocateGridMemory(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= kHugePage) {
        // Whole huge pages, so that the end of the memory is one too.
        bytes = wholeHugePages(bytes);
        p = std::aligned_alloc(kHugePage, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (p) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void releaseGridMemory(void* p) noexcept { std::free(p); }

namespace {

// Large blocks of grids that have gone, kept for the next grid: a window
// that is closed and opened again, or a list refilled in a new grid, then
// writes into memory the program already has instead of waiting for the
// system to hand out and clear each page again. Bounded, so that one very
// large grid does not keep its memory for the program's life.
constexpr std::size_t kKeptWords = std::size_t(16) << 20;  // 64 MiB
struct KeptBlocks {
    std::mutex lock;
    std::vector<std::pair<std::uint32_t*, std::size_t>> blocks;
    std::size_t words = 0;
};
KeptBlocks& kept() {
    // Never destroyed: grids held by windows may go after static objects.
    static auto* k = new KeptBlocks;
    return *k;
}

// Whether a kept block of `size` words serves for `words`: at least as
// large, not much larger.
bool serves(std::size_t size, std::size_t words) { return size >= words && size <= 2 * words; }

// A kept block that serves for `words`; `words` becomes its size.
std::uint32_t* keptBlock(std::size_t& words) {
    KeptBlocks& k = kept();
    std::lock_guard<std::mutex> g(k.lock);
    for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it) {
        if (!serves(it->second, words)) continue;
        std::uint32_t* p = it->first;
        words = it->second;
        k.words -= it->second;
        k.blocks.erase(it);
        return p;
    }
    return nullptr;
}

void keepOrFree(std::uint32_t* p, std::size_t words) {
    if (words * 4 >= kHugePage) {
        KeptBlocks& k = kept();
        std::lock_guard<std::mutex> g(k.lock);
        if (k.words + words <= kKeptWords) {
            k.blocks.emplace_back(p, words);
            k.words += words;
            return;
        }
    }
    releaseGridMemory(p);
}

// The block a large fill will want next, made on another thread while this
// one fills the block before it, and left among the kept blocks. On a
// virtual machine the first touch of fresh memory can cost more than the
// fill that writes it; this way the two overlap. One at a time, so that a
// fill that ends early leaves at most one block unused.
std::atomic<bool> preparing{false};
void prepareBlock(std::size_t words) {
    bool idle = false;
    if (!preparing.compare_exchange_strong(idle, true)) return;
    {
        // Not when a kept block will serve, or when there is no room to keep one.
        KeptBlocks& k = kept();
        std::lock_guard<std::mutex> g(k.lock);
        const bool served =
            std::any_of(k.blocks.begin(), k.blocks.end(), [words](const auto& b) { return serves(b.second, words); });
        if (served || k.words + words > kKeptWords) {
            preparing = false;
            return;
        }
    }
    try {
        std::thread([words] {
            try {
                auto* p = static_cast<std::uint32_t*>(allocateGridMemory(words * 4));
                auto* bytes = reinterpret_cast<volatile unsigned char*>(p);
                for (std::size_t i = 0; i < words * 4; i += 4096) bytes[i] = 0;
                keepOrFree(p, words);
            } catch (const std::bad_alloc&) {
                // The fill makes its block itself, as without this.
            }
            preparing = false;
        }).detach();
    } catch (const std::system_error&) {
        preparing = false;
    }
}

}  // namespace

GridTextStore::~GridTextStore() {
    for (const Block& b : blocks_) keepOrFree(b.start, b.words);
}

std::size_t GridTextStore::nextBlockWords(std::size_t reserved) {
    const std::size_t words = std::clamp(reserved, kFirstBlockWords, kLargestBlockWords);
    // A grid this large is probably being filled with many rows: its next
    // block is whole huge pages rather than hundreds of small ones.
    return words * 4 < kHugePage / 8 ? words : wholeHugePages(words * 4) / 4;
}

GridTextStore::Block GridTextStore::newBlock(std::size_t atLeast) {
    // Each block as large as all before it, so that the number of blocks
    // grows with the logarithm of the texts' size.
    std::size_t words = std::max(nextBlockWords(reserved_), atLeast);
    if (words * 4 >= kHugePage) words = wholeHugePages(words * 4) / 4;
    std::uint32_t* start = words * 4 >= kHugePage ? keptBlock(words) : nullptr;
    Block b{start ? start : static_cast<std::uint32_t*>(allocateGridMemory(words * 4)), words};
    reserved_ += words;
    if (words * 4 >= kHugePage) prepareBlock(nextBlockWords(reserved_));
    return b;
}

void GridTextStore::useBlock(std::size_t i) {
    current_ = i;
    next_ = blocks_[i].start;
    left_ = blocks_[i].words;
}

std::uint32_t* GridTextStore::allocate(std::size_t words) {
    while (words > left_) {
        if (!blocks_.empty() && current_ + 1 < blocks_.size()) {
            useBlock(current_ + 1);
            continue;
        }
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(newBlock(words));
        useBlock(blocks_.size() - 1);
    }
    std::uint32_t* p = next_;
    next_ += words;
    left_ -= words;
    handedOut_ += words;
    return p;
}

void GridTextStore::rewind() {
    handedOut_ = unused_ = 0;
    if (blocks_.empty()) return;
    useBlock(0);
}

}  // namespace platform
