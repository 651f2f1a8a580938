/*
 * Holds settings in a map and logs the name of each write, so a test can check the final values as
 * well as the order they were stored in. Reading a name that was neither given at construction nor
 * written yields nullopt.
 */
#pragma once
// A settings store in memory that keeps the order of its writes.
#include <map>
#include <string>
#include <vector>

#include "gui/logic/SettingsStore.h"

namespace morvane_test {

class MemorySettings : public Tarvelin::SettingsStore {
public:
    MemorySettings() = default;
    // Starting values go straight into the map and leave writes_ empty.
    MemorySettings(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}

    std::optional<std::wstring> read(const std::wstring& name) override {
        auto found = values_.find(name);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void write(const std::wstring& name, const std::wstring& value) override {
        // A repeated name replaces its value here but adds another entry to writes_.
        values_[name] = value;
        writes_.push_back(name);
    }

    const std::map<std::wstring, std::wstring>& values() const { return values_; }
    const std::vector<std::wstring>& writes() const { return writes_; }

private:
    std::map<std::wstring, std::wstring> values_;
    std::vector<std::wstring> writes_;
};

}  // namespace morvane_test
