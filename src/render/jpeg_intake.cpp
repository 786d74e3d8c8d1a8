#include "render/jpeg_intake.hpp"

#include "core/concurrency.hpp"
#include "core/errors.hpp"
#include "render/image_io_utils.hpp"
#include "render/jpeg_planar.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ambertide::detail {

namespace {

// A stored plane, as its rows come in, reduced to width x height (stored orientation) and
// turned upright. The stored plane is released as soon as it is no longer read.
Plane uprightAt(Plane& plane, int width, int height, int orientation, const RowsReady& ready) {
    if (plane.width == width && plane.height == height) {
        return turned(std::move(plane), orientation, ready);
    }
    Plane sized =
        reduced(plane, {0, 0, static_cast<double>(plane.width), static_cast<double>(plane.height)},
                width, height, ready);
    ready(plane.height);
    plane = {};
    return turned(std::move(sized), orientation);
}

// The display planes, reduced and turned upright while the photo decodes: one thread decodes,
// one per plane follows it. Nothing when the photo needs the general path.
std::optional<YccPlanes> displayPlanes(std::string_view data, const IntakeTargets& targets,
                                       int orientation) {
    const bool quarter = orientation >= 5;
    StoredPlanes stored;
    DecodeProgress progress;
    JpegDecode outcome = JpegDecode::failed;
    YccPlanes display;
    Plane* outs[3] = {&display.y, &display.cb, &display.cr};
    std::vector<std::function<void()>> jobs;
    jobs.emplace_back([&] {
        try {
            outcome = decodePlanes(data, {targets.displayMaxEdge, targets.thumbnailEdge}, quarter,
                                   stored, progress);
        } catch (...) {
            progress.finished();
            throw;
        }
        progress.finished();
    });
    for (int c = 0; c < 3; ++c) {
        jobs.emplace_back([&, c] {
            if (!progress.waitStarted()) {
                return;
            }
            // The target as stored; chroma at half its size.
            const int divisor = c == 0 ? 1 : 2;
            const int width = (quarter ? stored.target.height : stored.target.width) / divisor;
            const int height = (quarter ? stored.target.width : stored.target.height) / divisor;
            *outs[c] = uprightAt(stored.planes[c], width, height, orientation,
                                 [&](int rows) { progress.waitRows(c, rows); });
        });
    }
    runParallel(std::move(jobs));
    switch (outcome) {
    case JpegDecode::decoded:
        return display;
    case JpegDecode::tooLarge:
        throw UnsupportedImageError::tooLarge();
    case JpegDecode::damaged:
        throw UnsupportedImageError::unreadable();
    case JpegDecode::unsuitable:
    case JpegDecode::failed:
        break;
    }
    return std::nullopt;
}

// Pads the planes' rows for the encoder, then encodes them.
std::string encoded(YccPlanes& planes, int quality) {
    padRows(planes.y);
    padRows(planes.cb);
    padRows(planes.cr);
    auto bytes = encodePlanes(planes, quality);
    if (!bytes) {
        throw ShowError::internalError("JPEG encode failed");
    }
    return std::move(*bytes);
}

// The display image cover-fitted into edge x edge, as `coverFitted` crops it: the centred part
// that stays visible, reduced. Chroma takes the same window at half its size.
YccPlanes thumbnailOf(const YccPlanes& display, int edge) {
    const CoverWindow w = coverWindow(display.y.width, display.y.height, edge, edge);
    const Window luma{static_cast<double>(w.x), static_cast<double>(w.y),
                      static_cast<double>(w.width), static_cast<double>(w.height)};
    const Window chroma{luma.x / 2, luma.y / 2, luma.width / 2, luma.height / 2};
    const int half = (edge + 1) / 2;
    return {reduced(display.y, luma, edge, edge), reduced(display.cb, chroma, half, half),
            reduced(display.cr, chroma, half, half)};
}

} // namespace

std::optional<IntakeJpegs> intakeJpeg(std::string_view data, const IntakeTargets& targets) {
    auto display = displayPlanes(data, targets, std::clamp(readOrientation(data), 1, 8));
    if (!display) {
        return std::nullopt;
    }
    IntakeJpegs result;
    result.width = display->y.width;
    result.height = display->y.height;
    // The thumbnail reads only the display planes' pixels, not their padding, so both are made
    // side by side.
    runParallel({[&] { result.display = encoded(*display, targets.displayQuality); },
                 [&] {
                     YccPlanes thumbnail = thumbnailOf(*display, targets.thumbnailEdge);
                     result.thumbnail = encoded(thumbnail, targets.thumbnailQuality);
                 }});
    return result;
}

} // namespace ambertide::detail
