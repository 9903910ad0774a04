#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace velmor::core::ffi {

/// Owns the one reference that an object handle carries. Handles are not checked.
///
/// A handle is the address of a cell that counts the caller's references. Inside the core, objects
/// hold each other by `shared_ptr`, so an identity outlives its handle while a channel uses it.
template <class T>
class Reference {
public:
    explicit Reference(std::uint64_t handle) noexcept : handle_(handle) {}
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    ~Reference() { release(handle_); }

    const std::shared_ptr<T>& shared() const { return cell(handle_)->object; }
    T* operator->() const { return shared().get(); }

    /// A new handle that carries one reference.
    static std::uint64_t make_handle(std::shared_ptr<T> object) {
        return reinterpret_cast<std::uintptr_t>(new Cell{std::move(object)});
    }

    static std::uint64_t clone(std::uint64_t handle) noexcept {
        cell(handle)->references.fetch_add(1, std::memory_order_relaxed);
        return handle;
    }

    static void release(std::uint64_t handle) noexcept {
        // Acquiring here, not in a separate fence, is what ThreadSanitizer can follow.
        if (cell(handle)->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete cell(handle);
    }

private:
    struct Cell {
        std::shared_ptr<T> object;
        std::atomic<std::uint64_t> references = 1;
    };

    static Cell* cell(std::uint64_t handle) { return reinterpret_cast<Cell*>(handle); }

    std::uint64_t handle_;
};

} // namespace velmor::core::ffi
