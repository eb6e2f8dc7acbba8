/*
 * Hands out zeroed memory in two forms that share the Block type but live in separate tables. A
 * movable block is reached through a HandleTable key, a fixed one through a map from its address;
 * the two low bits of a handle tell which table to ask. The calls look the handle up before they
 * touch any memory, so an unknown one ends in ERROR_INVALID_HANDLE. Lock counts exist for movable
 * blocks alone.
 */
#include "platform/kernel/GlobalMemory.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/WinError.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
// Owns the memory and frees it when the last holder lets go. With n of 0 there is no memory and
// bytes is null.
struct Block
{
    explicit Block(size_t n) : size(n), bytes(n ? static_cast<std::byte*>(std::calloc(n, 1)) : nullptr) {}
    ~Block() { std::free(bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    size_t size;
    std::byte* bytes;
    unsigned locks = 0; // movable blocks; guarded by the table's lock
};

// Movable handles are 2 modulo 4, so that no address of a block, which calloc aligns, is one.
tvq::HandleTable<Block>& Movable()
{
    // Keys advance by 4, so the remainder of 2 holds for every later key. The table is never
    // deleted, which keeps it usable while static objects are being destroyed.
    static auto* table = new tvq::HandleTable<Block>((std::uintptr_t(1) << 44) + 2);
    return *table;
}

struct FixedBlocks
{
    std::mutex lock;
    std::unordered_map<const void*, std::unique_ptr<Block>> blocks;
};

FixedBlocks& Fixed()
{
    static auto* fixed = new FixedBlocks;
    return *fixed;
}

// Larger blocks are refused rather than tried: nothing the program hands over comes near it.
constexpr size_t kMaxBlock = size_t(1) << 32;

bool IsMovableHandle(HGLOBAL memory) { return (reinterpret_cast<std::uintptr_t>(memory) & 3) == 2; }
} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // Exactly 4 GiB still passes.
    if (bytes > kMaxBlock)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Other flags make no difference, since the memory is zeroed in either case.
    if (flags & GMEM_MOVEABLE)
    {
        auto block = std::make_shared<Block>(bytes);
        if (bytes && !block->bytes)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return reinterpret_cast<HGLOBAL>(Movable().Add(std::move(block)));
    }
    // A fixed block is its address: it has at least one byte so that the address is its own.
    auto block = std::make_unique<Block>(bytes ? bytes : 1);
    if (!block->bytes)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Restores the requested size, so that GlobalSize answers 0 for a block that got one byte only
    // to have an address.
    block->size = bytes;
    void* address = block->bytes;
    FixedBlocks& f = Fixed();
    std::lock_guard guard(f.lock);
    f.blocks.emplace(address, std::move(block));
    return address;
}

LPVOID GlobalLock(HGLOBAL memory)
{
    if (IsMovableHandle(memory))
    {
        auto block = Movable().Find(reinterpret_cast<std::uintptr_t>(memory));
        if (!block)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Find has already released this lock, which is not recursive, so it can be taken again
        // here for the count.
        std::lock_guard guard(Movable().Lock());
        // A block of no bytes is not counted as locked, so a GlobalUnlock after this finds nothing
        // to undo.
        if (!block->bytes)
            return nullptr;
        ++block->locks;
        return block->bytes;
    }
    FixedBlocks& f = Fixed();
    std::lock_guard guard(f.lock);
    if (!f.blocks.count(memory))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return memory;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    if (IsMovableHandle(memory))
    {
        auto block = Movable().Find(reinterpret_cast<std::uintptr_t>(memory));
        if (!block)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        std::lock_guard guard(Movable().Lock());
        if (block->locks == 0)
        {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        // After two locks the first unlock leaves 1 and answers TRUE; the second reaches 0 and
        // answers FALSE with NO_ERROR, which is success.
        if (--block->locks > 0)
            return TRUE;
        SetLastError(NO_ERROR);
        return FALSE;
    }
    FixedBlocks& f = Fixed();
    std::lock_guard guard(f.lock);
    // Fixed blocks keep no count, so the answer is FALSE even for a valid one; the error code
    // tells the cases apart.
    SetLastError(f.blocks.count(memory) ? ERROR_NOT_LOCKED : ERROR_INVALID_HANDLE);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    if (IsMovableHandle(memory))
    {
        if (auto block = Movable().Find(reinterpret_cast<std::uintptr_t>(memory)))
            return block->size;
    }
    else
    {
        FixedBlocks& f = Fixed();
        std::lock_guard guard(f.lock);
        if (auto it = f.blocks.find(memory); it != f.blocks.end())
            return it->second->size;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (IsMovableHandle(memory))
    {
        std::shared_ptr<Block> removed;
        // The lock count is not consulted: a block that is still locked is freed as well. Its
        // memory goes when `removed` leaves scope, after Remove has given up the table's lock.
        if (Movable().Remove(reinterpret_cast<std::uintptr_t>(memory), [](Block&) { return true; }, removed))
            return nullptr;
    }
    else
    {
        // Declared before the guard so that it is destroyed after it, and the memory is freed
        // outside the lock.
        std::unique_ptr<Block> removed;
        FixedBlocks& f = Fixed();
        std::lock_guard guard(f.lock);
        if (auto it = f.blocks.find(memory); it != f.blocks.end())
        {
            removed = std::move(it->second);
            f.blocks.erase(it);
            return nullptr;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
}
