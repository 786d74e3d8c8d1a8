/*
 * Cuts a range of rows into contiguous bands and runs them at once. A caller sizes the split with
 * bandCount and hands the result to forEachBand. That starts a thread for each band but the first
 * and joins them before it returns or throws.
 */
#include "render/parallel_bands.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <sched.h>
#include <vector>

namespace ambertide {

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

int bandCount(std::size_t pixels, std::size_t pixelsPerBand, int rows, int maxBands) {
    const auto wanted = pixels / std::max<std::size_t>(pixelsPerBand, 1);
    const auto cap = std::min<std::size_t>(usableCores(), static_cast<std::size_t>(maxBands));
    return static_cast<int>(
        std::clamp<std::size_t>(std::min(wanted, cap), 1, std::max<std::size_t>(rows, 1)));
}

void forEachBand(int rows, int bands, const std::function<void(int y0, int y1)>& work) {
    bands = std::clamp(bands, 1, std::max(rows, 1));
    std::vector<std::future<void>> helpers;
    helpers.reserve(static_cast<std::size_t>(bands) - 1);
    for (int i = 1; i < bands; ++i) {
        // The 64-bit product cannot overflow, and each band ends where the next begins: 10 rows in
        // 3 bands give [0, 3), [3, 6) and [6, 10).
        const int y0 = static_cast<int>(static_cast<long long>(rows) * i / bands);
        const int y1 = static_cast<int>(static_cast<long long>(rows) * (i + 1) / bands);
        helpers.push_back(std::async(std::launch::async, [&work, y0, y1] { work(y0, y1); }));
    }
    std::exception_ptr error;
    try {
        work(0, static_cast<int>(static_cast<long long>(rows) / bands));
    } catch (...) {
        error = std::current_exception();
    }
    // Every helper is waited for even after a failure, since all of them refer to the caller's
    // `work`.
    for (auto& helper : helpers) {
        try {
            helper.get();
        } catch (...) {
            if (!error) {
                error = std::current_exception();
            }
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace ambertide
