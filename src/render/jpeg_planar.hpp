#pragma once
// libjpeg-turbo decoding to and encoding from YCbCr planes, skipping the colour conversion and
// chroma resampling of the RGB path: a photo's chroma passes through as the camera stored it.
// Stateless functions; `DecodeProgress` is shared between the decoding thread and the threads
// that work on the planes meanwhile, and is safe from any thread.

#include "render/image_io_utils.hpp"
#include "render/jpeg_support.hpp"
#include "render/ycc_planes.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide::detail {

// A decode's planes as stored, the row that takes what falls below them, and the upright size
// the photo reduces to (its longer edge at most `minLongerEdge`).
struct StoredPlanes {
    Plane planes[3]; // Y, Cb, Cr: chroma at full or half size in each direction
    std::vector<unsigned char> overflow;
    PixelSize target;
};

// How far a decode into planes has come. Once a plane's rows are all decoded the decoder never
// touches that plane again, so its reader may release it.
class DecodeProgress {
public:
    void started();
    void decoded(const int (&rows)[3]);
    // The decode has ended, however: every waiter goes on.
    void finished();
    // False when the decode ended without planes.
    bool waitStarted();
    void waitRows(int plane, int rows);

private:
    std::mutex lock;
    std::condition_variable changed;
    bool _started = false;
    bool _finished = false;
    int _rows[3] = {};
};

// What a decode must reach: its longer edge at least `minLongerEdge` where the photo has it,
// its shorter edge (once reduced to that) at least `minShorterEdge`.
struct PlanarNeeds {
    int minLongerEdge = 0;
    int minShorterEdge = 0;
};

// Decodes a YCbCr JPEG at the smallest DCT scale (n/8) whose longer edge still reaches
// `needs.minLongerEdge`, straight into planes, reporting to `progress` (but not `finished`).
// `unsuitable` (nothing decoded) for other colour spaces and samplings, odd target sizes
// (turning would shift shared chroma) and photos smaller than `needs`; `tooLarge` before
// decoding past MAX_PHOTO_PIXELS or DECODE_BUDGET_BYTES. `quarter`: the photo's orientation
// turns it a quarter, so the target's edges swap.
JpegDecode decodePlanes(std::string_view data, PlanarNeeds needs, bool quarter, StoredPlanes& out,
                        DecodeProgress& progress);

// Baseline JPEG (4:2:0, standard tables) of `planes` at `quality`; the chroma planes are half
// the luma's size, which is even, and their rows are padded (`padRows`). Empty on failure.
std::optional<std::string> encodePlanes(const YccPlanes& planes, int quality);

} // namespace ambertide::detail
