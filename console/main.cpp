#include <cstdio>

int main() {
    std::printf("Morvane V2.8.5\r\n");
    return 0;
}
