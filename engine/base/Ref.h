#pragma once
// Intrusive reference counting. Objects start with one reference owned by
// their creator; create() functions hand that reference to the autorelease
// pool, which drops it at the end of the frame unless someone retained it.
// Counts are touched on the main thread only.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;

private:
    unsigned _referenceCount = 1;
};

// Owning handle: retains what it holds, releases on reset or destruction.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : _ptr(p) { if (_ptr) _ptr->retain(); }
    RefPtr(const RefPtr& o) : RefPtr(o._ptr) {}
    RefPtr(RefPtr&& o) noexcept : _ptr(o._ptr) { o._ptr = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) { RefPtr(o).swap(*this); return *this; }
    RefPtr& operator=(RefPtr&& o) noexcept { RefPtr(std::move(o)).swap(*this); return *this; }
    RefPtr& operator=(T* p) { RefPtr(p).swap(*this); return *this; }
    RefPtr& operator=(std::nullptr_t) { reset(); return *this; }

    void reset() {
        T* p = _ptr;
        _ptr = nullptr;
        if (p) p->release();
    }
    void swap(RefPtr& o) noexcept { std::swap(_ptr, o._ptr); }

    T* get() const { return _ptr; }
    T* operator->() const { return _ptr; }
    T& operator*() const { return *_ptr; }
    explicit operator bool() const { return _ptr != nullptr; }
    bool operator==(const RefPtr& o) const { return _ptr == o._ptr; }
    bool operator!=(const RefPtr& o) const { return _ptr != o._ptr; }
    bool operator==(const T* p) const { return _ptr == p; }
    bool operator!=(const T* p) const { return _ptr != p; }

private:
    T* _ptr = nullptr;
};

// Takes over the creator's reference without adding one.
template <class T>
RefPtr<T> adoptRef(T* p) {
    RefPtr<T> r(p);
    if (p) p->release();
    return r;
}

// For create() functions: hands the creator's reference to the pool and
// returns the object with its own type.
template <class T>
T* autoreleased(T* p) {
    p->autorelease();
    return p;
}

// The autorelease pool: drained by the director at the end of every frame.
class AutoreleasePool {
public:
    static AutoreleasePool& getInstance();

    void addObject(Ref* object);
    // Releases every object added before the call; objects autoreleased
    // while draining wait for the next drain.
    void drain();
    size_t size() const { return _objects.size(); }
    bool contains(const Ref* object) const;

private:
    std::vector<Ref*> _objects;
};

} // namespace engine
