// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/frameencoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace ortix {

namespace {

// Encodes a series of same-sized RGB32 frames into a lossless WebP animation that loops forever,
// and writes the whole file to the device only at the end. The constructor sets up the animation
// encoder and a lossless configuration. add imports each frame and stamps it with the running
// time. finish closes the timeline, assembles the file and writes it in one piece. Each failure
// comes back as an EncodeFailure, marked as out of memory where the library's error points to it.
class WebPEncoder final : public FrameEncoder {
public:
    WebPEncoder(QIODevice& device, QSize size) : m_device(device), m_size(size) {
        WebPAnimEncoderOptions options;
        if (WebPAnimEncoderOptionsInit(&options)) {
            options.anim_params.loop_count = 0;  // forever
            options.allow_mixed = 0;
            m_encoder = WebPAnimEncoderNew(size.width(), size.height(), &options);
        }
        // If either setup call fails, m_configured stays false and every add is refused.
        m_configured = WebPConfigInit(&m_config) && WebPConfigLosslessPreset(&m_config, 5);
        m_config.lossless = 1;
    }
    ~WebPEncoder() override {
        if (m_encoder) WebPAnimEncoderDelete(m_encoder);
    }

    std::optional<EncodeFailure> add(const QImage& frame, int durationMs) override {
        if (!m_encoder || !m_configured)
            return EncodeFailure{QStringLiteral("the WebP encoder cannot start (out of memory)"),
                                 true};
        // The pixels are imported as BGRX bytes, so any other size or format would be misread.
        if (frame.size() != m_size || frame.format() != QImage::Format_RGB32)
            return EncodeFailure{QStringLiteral("a frame of the wrong size")};
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            return EncodeFailure{QStringLiteral("the WebP encoder cannot start")};
        picture.use_argb = 1;
        picture.width = m_size.width();
        picture.height = m_size.height();
        // RGB32 lies in memory as blue, green, red and an unused byte.
        const bool imported =
            WebPPictureImportBGRX(&picture, frame.constBits(), int(frame.bytesPerLine()));
        const bool added =
            imported && WebPAnimEncoderAdd(m_encoder, &picture, m_timestamp, &m_config);
        // A failed import is counted as running out of memory, as are the two memory error codes
        // of the picture.
        const bool memory = !imported || picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
                            picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY;
        WebPPictureFree(&picture);
        if (!added) return failure(memory);
        // The next frame starts where this one's duration ends: frames of 100 ms and then 40 ms
        // start at 0 and at 100.
        m_timestamp += durationMs;
        return std::nullopt;
    }

    std::optional<EncodeFailure> finish() override {
        if (!m_encoder)
            return EncodeFailure{QStringLiteral("the WebP encoder cannot start (out of memory)"),
                                 true};
        // The null frame gives the end time, 140 in the example above, so the last frame keeps its
        // duration.
        if (!WebPAnimEncoderAdd(m_encoder, nullptr, m_timestamp, nullptr)) return failure();
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAssemble(m_encoder, &data)) return failure(true);
        const qint64 written =
            m_device.write(reinterpret_cast<const char*>(data.bytes), qint64(data.size));
        // A short write is reported with the device's own error text.
        const bool complete = written == qint64(data.size);
        WebPDataClear(&data);
        if (!complete) return EncodeFailure{m_device.errorString()};
        return std::nullopt;
    }

private:
    EncodeFailure failure(bool outOfMemory = false) const {
        const char* text = m_encoder ? WebPAnimEncoderGetError(m_encoder) : nullptr;
        // A missing or empty error text from the library is reported as running out of memory.
        if (outOfMemory || !text || !*text)
            return EncodeFailure{QStringLiteral("the WebP encoder ran out of memory"), true};
        return EncodeFailure{
            QStringLiteral("WebP encoding failed (%1)").arg(QString::fromUtf8(text))};
    }

    QIODevice& m_device;
    QSize m_size;
    WebPAnimEncoder* m_encoder = nullptr;
    WebPConfig m_config;
    bool m_configured = false;
    int m_timestamp = 0;
};

}  // namespace

std::unique_ptr<FrameEncoder> makeWebPEncoder(QIODevice& device, QSize size) {
    return std::make_unique<WebPEncoder>(device, size);
}

}  // namespace ortix
