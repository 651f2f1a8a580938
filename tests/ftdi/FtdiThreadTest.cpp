// The FTDI binding is shared by the whole process: one thread lists devices while others make,
// open, use and destroy links. Run under the sanitizers (and ThreadSanitizer, MORVANE_TSAN).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FakeD2xxSession.h"
#include "serial/FtdiLibrary.h"
#include "serial/SerialEnumeration.h"
#include "serial/SerialIO.h"
#include "tests/support/PtyPair.h"

namespace {

using morvane_test::FakeD2xxSession;
using morvane_test::FakeDevice;
using PseudoTerminal = testsupport::PtyPair;
using Tarvelin::SerialIO;
using Tarvelin::SerialResult;

TEST(FtdiThreads, ListingWhileLinksComeAndGoKeepsTheBindingConsistent) {
    ASSERT_EQ(Tarvelin::FtdiLibrary::userCount(), 0);
    PseudoTerminal first, second;
    FakeD2xxSession fake({FakeDevice("S", "D", 0x04036001, 1, first.path()),
                          FakeDevice("S", "D", 0x04036001, 2, second.path())});
    ASSERT_TRUE(fake.loaded());

    constexpr int Rounds = 150;
    std::atomic<int> listedWithBoth{0};
    std::atomic<int> opened{0};
    std::atomic<bool> go{false};

    auto lister = [&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < Rounds; ++i) {
            int ftdi = 0;
            for (const Tarvelin::SerialPortInfo& e : Tarvelin::enumerateSerialDevices())
                if (e.ftdiIndex >= 0) ++ftdi;
            if (ftdi == 2) ++listedWithBoth;
            Tarvelin::listSerialPorts();
        }
    };
    // Each link thread uses its own device; the library is loaded and unloaded as the
    // number of users passes through zero.
    auto linker = [&](const wchar_t* name) {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < Rounds; ++i) {
            SerialIO serial;
            if (serial.open(name) != SerialResult::SerialOk) continue;
            ++opened;
            uint32_t waiting = 0;
            serial.bytesWaiting(waiting);
            serial.setReadTimeouts(0, 0);
            uint8_t byte = 0;
            serial.read(&byte, 1);
            if (i % 2) serial.close();  // the other half is closed by the destructor
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(lister);
    threads.emplace_back(lister);
    threads.emplace_back(linker, L"FTDI:S (D)");
    threads.emplace_back(linker, L"FTDI:1-S (D)");
    go = true;
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(listedWithBoth, 2 * Rounds);
    EXPECT_EQ(opened, 2 * Rounds);
    EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 0);
    EXPECT_EQ(Tarvelin::FtdiLibrary::slots().FT_Open, nullptr);
    EXPECT_EQ(fake.openHandles(), 0);
    EXPECT_EQ(fake.calls("FT_Open"), fake.calls("FT_Close"));
}

}  // namespace
