#include "render/codec_warmup.hpp"

#include "render/heif_decode.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <mutex>

namespace ambertide {

void loadImageCodecs() {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        QImage pixel(2, 2, QImage::Format_RGB32);
        pixel.fill(Qt::gray);
        for (const char* format : {"jpeg", "png", "webp"}) {
            QByteArray bytes;
            QBuffer written(&bytes);
            written.open(QIODevice::WriteOnly);
            QImageWriter(&written, format).write(pixel);
            QBuffer read(&bytes);
            QImageReader reader(&read, format);
            // Both the header and the pixels: a plugin is loaded and kept once it has read.
            [[maybe_unused]] const QSize size = reader.size();
            [[maybe_unused]] const QImage image = reader.read();
        }
        // libheif loads its decoder plugins when its first context is made.
        [[maybe_unused]] const auto none = detail::heifSize({});
    });
}

} // namespace ambertide
