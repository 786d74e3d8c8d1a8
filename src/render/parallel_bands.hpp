#pragma once
// Splitting one image operation into bands of rows run side by side. Stateless: any thread may
// call these; the bands of one call run on threads of their own and end before it returns.

#include <cstddef>
#include <functional>

namespace ambertide {

// The CPUs this process may run on (its affinity), at least 1.
unsigned usableCores();

// How many bands `pixels` of work are worth: one per `pixelsPerBand`, at most the usable cores
// and `maxBands`, at least 1 and at most `rows`.
int bandCount(std::size_t pixels, std::size_t pixelsPerBand, int rows, int maxBands = 8);

// Rows [0, rows) in `bands` bands: work(y0, y1) for each, the first on the calling thread. The
// first failure is rethrown once every band has ended.
void forEachBand(int rows, int bands, const std::function<void(int y0, int y1)>& work);

} // namespace ambertide
