#pragma once

// The controller's side of a latency probe: frames written to a pseudo-terminal, stamped with
// CLOCK_MONOTONIC once the write of the last byte has returned.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace qeb::bench {

inline std::int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A frame as the device sends it, with the pH text `ph` ("7,05").
inline std::string Frame(const std::string& ph) {
    return ph + "\r\n6,90\r\n7,10\r\n25,3\r\n4\r\n20\r\n1\r\n0\r\n100\r\n14\r\n \r\n-\r\n";
}

// Every byte, or the probe ends: a sample with half a frame written would mean nothing.
inline void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            std::perror("probe: write to the pseudo-terminal");
            std::exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace qeb::bench
