#include "render/heif_decode.hpp"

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

std::optional<QImage> decodeHeif(std::string_view data) {
    const Context context(heif_context_alloc());
    const auto handle = primaryImage(context, data);
    if (!handle) {
        return std::nullopt;
    }
    // The declared size bounds what the decoder allocates; check it before decoding.
    const std::int64_t declared =
        static_cast<std::int64_t>(heif_image_handle_get_width(handle.get())) *
        heif_image_handle_get_height(handle.get()) * 4;
    if (declared <= 0 || declared > static_cast<std::int64_t>(DECODE_LIMIT_MB) << 20) {
        return std::nullopt;
    }
    heif_image* decoded = nullptr;
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (plane == nullptr || width < 1 || height < 1) {
        return std::nullopt;
    }
    QImage out(width, height, QImage::Format_RGBA8888);
    if (out.isNull()) {
        return std::nullopt;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(out.scanLine(y), plane + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace ambertide::detail
