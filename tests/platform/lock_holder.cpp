// Helper process for the lock tests: takes the byte-0 lock of a file in a process of its own
// and reports over standard output, driven line by line over standard input.
//   zt_lock_holder PATH hold      lock (waiting up to 20 s), print "locked"; then "release" on
//                                 stdin unlocks and prints "released"; end of input exits
//                                 without unlocking, leaving it to the operating system.
//   zt_lock_holder PATH try MS    try for MS milliseconds, print "locked" or "busy", exit.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    std::string path = argv[1], mode = argv[2];
    OvFileLock lock;
    std::string err;
    if (mode == "try") {
        int ms = argc > 3 ? std::atoi(argv[3]) : 0;
        bool got = ov_platform_lock_byte0(path, ms, lock, err);
        std::cout << (got ? "locked" : "busy") << std::endl;
        ov_platform_unlock_byte0(lock);
        return 0;
    }
    if (mode != "hold") return 2;
    if (!ov_platform_lock_byte0(path, 20000, lock, err)) {
        std::cout << "failed " << err << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "release") {
            ov_platform_unlock_byte0(lock);
            std::cout << "released" << std::endl;
        }
    }
    return 0;
}
