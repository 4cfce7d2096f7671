// The C++20 library pieces the game uses that Emscripten 3.1.6's libc++ does not have yet
// (std::bit_cast, std::jthread), given to every file of the browser build with -include.
#pragma once
#ifdef __cplusplus
#include <thread>
#include <type_traits>
#include <utility>

namespace std {
#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
                  is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}
#endif
#if !defined(__cpp_lib_jthread)
// Joins on destruction; no stop tokens (the game does not use them). The browser build runs
// with one thread, so none is ever started.
class jthread {
  public:
    jthread() noexcept = default;
    template <class F, class... Args>
    explicit jthread(F&& f, Args&&... args) : t_(std::forward<F>(f), std::forward<Args>(args)...) {}
    jthread(jthread&&) noexcept = default;
    jthread& operator=(jthread&& o) noexcept {
        if (t_.joinable()) t_.join();
        t_ = std::move(o.t_);
        return *this;
    }
    ~jthread() {
        if (t_.joinable()) t_.join();
    }
    bool joinable() const noexcept { return t_.joinable(); }
    void join() { t_.join(); }

  private:
    thread t_;
};
#endif
}  // namespace std
#endif
