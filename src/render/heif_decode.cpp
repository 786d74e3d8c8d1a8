/*
 * Opens the primary image of HEIF data and either reports its size or decodes it into a reduced
 * picture. Both entry points create their own libheif context, pass it through the same opening
 * helper and return nothing when that fails. Decoding first weighs the declared size against the
 * decode budget, then has libheif build one interleaved RGBA picture and feeds its rows, top to
 * bottom, to a RowReducer that yields the result.
 */
#include "render/heif_decode.hpp"

#include "render/row_reducer.hpp"

#include <cstdint>
#include <cstring>
#include <libheif/heif.h>
#include <memory>

namespace ambertide::detail {

namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The primary image of the data; the context must outlive the handle.
Handle primaryImage(const Context& context, std::string_view data) {
    // A failed heif_context_alloc is caught here, so both callers pass their context on unchecked.
    // libheif reads the bytes in place, so `data` must stay alive and unchanged as long as the
    // context is used.
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr)
                .code != heif_error_Ok) {
        return nullptr;
    }
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) {
        return nullptr;
    }
    return Handle(handle);
}

} // namespace

std::optional<PixelSize> heifSize(std::string_view data) {
    const Context context(heif_context_alloc());
    const auto handle = primaryImage(context, data);
    if (!handle) {
        return std::nullopt;
    }
    // The handle's size already has the file's rotation applied.
    const PixelSize size{heif_image_handle_get_width(handle.get()),
                         heif_image_handle_get_height(handle.get())};
    if (size.width < 1 || size.height < 1) {
        return std::nullopt;
    }
    return size;
}

std::optional<QImage> decodeHeifReduced(std::string_view data, PixelSize target) {
    // Declared before the handle, because locals are destroyed in reverse order and the handle has
    // to go first.
    const Context context(heif_context_alloc());
    const auto handle = primaryImage(context, data);
    if (!handle) {
        return std::nullopt;
    }
    // libheif decodes at full size only: its planes, and the RGBA picture made from them, must
    // fit the decode budget. The declared size bounds what it allocates; check it first.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    // Widened before multiplying, as the product can pass the range of int. 12000 x 9000 makes
    // 432,000,000 bytes, over the budget of 301,989,888; 8000 x 6000 makes 192,000,000 and goes
    // on.
    const std::int64_t declared = static_cast<std::int64_t>(width) * height * 4;
    if (declared <= 0 || declared > DECODE_BUDGET_BYTES) {
        throw UnsupportedImageError::tooLarge();
    }
    heif_image* decoded = nullptr;
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    const int decodedWidth = heif_image_get_width(decoded, heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // Tests the size really decoded, not the declared one: a target larger than it on either edge
    // gives nothing.
    if (plane == nullptr || decodedWidth < target.width || decodedHeight < target.height ||
        target.width < 1 || target.height < 1) {
        return std::nullopt;
    }
    // Reduced straight from libheif's picture, without a full-size copy in between.
    RowReducer reducer(decodedWidth, decodedHeight, target.width, target.height,
                       heif_image_handle_has_alpha_channel(handle.get()) != 0);
    if (!reducer.ready()) {
        return std::nullopt;
    }
    for (int y = 0; y < decodedHeight; ++y) {
        // Rows lie `stride` bytes apart, which may be more than width * 4.
        reducer.addRow(plane + static_cast<std::ptrdiff_t>(y) * stride);
    }
    return reducer.take();
}

} // namespace ambertide::detail
