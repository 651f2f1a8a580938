#pragma once
// A console for tests: keeps everything printed and answers key reads from a script.
#include <string>

#include "console/ConsoleIO.h"

namespace Tarvelin::testing {

class ScriptedConsole : public ConsoleIO {
public:
    explicit ScriptedConsole(std::string keys = {}) : keys_(std::move(keys)) {}

    void print(const std::string& text) override { output += text; }
    int readKey() override {
        if (next_ >= keys_.size()) return -1;
        return static_cast<unsigned char>(keys_[next_++]);
    }

    std::string output;

private:
    std::string keys_;
    size_t next_ = 0;
};

}  // namespace Tarvelin::testing
