#pragma once

#include <time.h>

#include <cstdint>

namespace bench {

// The monotonic clock, which Node's process.hrtime also reads: the driver's start times and the
// programs' own readings share one time line.
inline std::int64_t now_ns() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace bench
