#pragma once
// Test data made when a test first asks for it, once per process. Every test of a program runs
// in a process of its own, and each such process registers all the program's cases: data built
// while the cases are registered (fixtures read, images made) would be built again for every
// test, whichever one runs. A case table holds the recipe instead; copies of a case share it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Tarvelin::testing {

template <class T>
class Lazy {
public:
    Lazy() : Lazy([] { return T{}; }) {}
    template <class Make, class = std::enable_if_t<std::is_invocable_r_v<T, Make&>>>
    Lazy(Make make) : state_(std::make_shared<State>(std::function<T()>(std::move(make)))) {}

    const T& get() const {
        std::call_once(state_->once, [this] { state_->value.emplace(state_->make()); });
        return *state_->value;
    }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

private:
    struct State {
        explicit State(std::function<T()> m) : make(std::move(m)) {}
        std::function<T()> make;
        std::once_flag once;
        std::optional<T> value;
    };
    std::shared_ptr<State> state_;
};

// The bytes of a file, read on the first call for that path and kept for the process (empty
// when the file cannot be read). For the fixtures, which many tests compare with.
inline const std::vector<uint8_t>& cachedFileBytes(const std::filesystem::path& path) {
    static std::mutex lock;
    static std::map<std::filesystem::path, std::vector<uint8_t>> files;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = files.find(path);
    if (found == files.end()) {
        std::ifstream in(path, std::ios::binary);
        found = files.emplace(path, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})).first;
    }
    return found->second;
}

}  // namespace Tarvelin::testing
