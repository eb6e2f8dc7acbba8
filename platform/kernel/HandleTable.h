#pragma once
// The table behind the layer's handles (kernel objects, GDI objects): a handle is a key that
// is never reused, multiples of four from the table's first key, so a closed or forged handle
// is refused instead of being dereferenced. What Find gives keeps the object alive while the
// caller works, even when another thread removes it meanwhile; a removed object is handed to
// the caller, so that its destructor runs outside the table's lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tvq
{
template <class Object> class HandleTable
{
public:
    explicit HandleTable(std::uintptr_t firstKey) : next_(firstKey) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Enters the object and answers its key; `named` (when given) sees the key before any other
    // thread can find the object.
    std::uintptr_t Add(std::shared_ptr<Object> object, void (*named)(Object&, std::uintptr_t) = nullptr)
    {
        std::lock_guard guard(lock_);
        const std::uintptr_t key = next_;
        next_ += 4;
        if (named)
            named(*object, key);
        objects_.emplace(key, std::move(object));
        return key;
    }

    std::shared_ptr<Object> Find(std::uintptr_t key) const
    {
        std::lock_guard guard(lock_);
        auto it = objects_.find(key);
        return it == objects_.end() ? nullptr : it->second;
    }

    // Takes the object out of the table when mayRemove(object), called under the lock, agrees;
    // false when no object has the key. `removed` holds the object taken out (else null).
    template <class Check> bool Remove(std::uintptr_t key, Check&& mayRemove, std::shared_ptr<Object>& removed)
    {
        std::lock_guard guard(lock_);
        auto it = objects_.find(key);
        if (it == objects_.end())
            return false;
        if (mayRemove(*it->second))
        {
            removed = std::move(it->second);
            objects_.erase(it);
        }
        return true;
    }

    // The lock of the table, for state that must change together with it.
    std::mutex& Lock() const { return lock_; }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects_;
    std::uintptr_t next_;
};
} // namespace tvq
