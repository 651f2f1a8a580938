#pragma once
// A library bound at run time by file name and shared by the whole process: one table of entry
// points (each a name and a typed slot) and one loader with a user count under one lock. The
// first user loads the library and fills the slots; the last empties them and unloads it. A
// library that cannot be loaded leaves every slot empty, a missing entry point its own slot.
//
// A binding is a table and nothing more:
//
//   struct FtdiSlots : RuntimeLibrary {
//       FtdiSlots() : RuntimeLibrary("MORVANE_FTD2XX", {"libftd2xx.so", "libftd2xx.so.1"}) {}
//       EntryPoint<FT_Open_t> FT_Open{*this, "FT_Open"};
//       EntryPoint<FT_Close_t> FT_Close{*this, "FT_Close"};
//   };
//   FtdiSlots& ftdi() { static FtdiSlots binding; return binding; }
//
//   ftdi().acquire();  if (ftdi().FT_Open) ftdi().FT_Open(0, &handle);  ftdi().release();
//
// Slots are read without the lock: a user holds a reference while it calls, and the slots only
// change when the count passes through zero.
#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/DynamicLibrary.h"

namespace Tarvelin {

class RuntimeLibrary {
public:
    // The file names are tried in order; the first that loads is bound. When the environment
    // variable overrideVariable is set and not empty, its value is the only name tried (tests
    // put a stand-in library there).
    RuntimeLibrary(const char* overrideVariable, std::vector<std::string> fileNames);
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Adds a user; the first loads the library and binds every entry point. When loading fails
    // the slots stay empty and no new attempt is made until every user has released.
    void acquire();
    // Removes a user; the last empties the slots and unloads the library. With no user left
    // it does nothing.
    void release();
    int userCount() const;
    // True while a library file is loaded.
    bool isLoaded() const;
    // The names of the empty slots in binding order: every name while nothing is loaded.
    std::vector<std::string> missingEntryPoints() const;

    template <typename Function>
    class EntryPoint;

    // Holds one reference for its lifetime, e.g. from a job's first use to its owner's end.
    class Reference {
    public:
        explicit Reference(RuntimeLibrary& library) : library_(library) { library_.acquire(); }
        ~Reference() { library_.release(); }
        Reference(const Reference&) = delete;
        Reference& operator=(const Reference&) = delete;

    private:
        RuntimeLibrary& library_;
    };

private:
    struct Slot {
        const char* name;
        std::atomic<void*>* address;
    };
    void addSlot(const char* name, std::atomic<void*>* address) { slots_.push_back({name, address}); }

    const char* overrideVariable_;
    std::vector<std::string> fileNames_;
    std::vector<Slot> slots_;
    mutable std::mutex lock_;
    int users_ = 0;
    platform::LibraryHandle module_ = nullptr;
};

// One typed slot of a binding's table. Function is the entry point's function pointer type.
// Test it before calling: an empty slot is a call that failed.
template <typename Function>
class RuntimeLibrary::EntryPoint {
    static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                  "an entry point's type is a function pointer");

public:
    EntryPoint(RuntimeLibrary& library, const char* name) { library.addSlot(name, &address_); }
    EntryPoint(const EntryPoint&) = delete;
    EntryPoint& operator=(const EntryPoint&) = delete;

    explicit operator bool() const { return address_.load(std::memory_order_acquire) != nullptr; }
    friend bool operator==(const EntryPoint& slot, std::nullptr_t) { return !slot; }

    template <typename... Arguments>
    auto operator()(Arguments&&... arguments) const {
        return reinterpret_cast<Function>(address_.load(std::memory_order_acquire))(
            std::forward<Arguments>(arguments)...);
    }

private:
    std::atomic<void*> address_{nullptr};
};

}  // namespace Tarvelin
