// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The animation encoders of ortix-render: frames go in one at a time as they are made, and
// only what the format needs of the frames before (the previous frame, the encoded data) is
// kept.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace ortix {

// What went wrong in an encoder, in words for the renderer's message.
struct EncodeFailure {
    QString reason;
    bool outOfMemory = false;  // the encoder's memory could not be had
};

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    // One frame of the animation's size (RGB32), shown for durationMs milliseconds.
    [[nodiscard]] virtual std::optional<EncodeFailure> add(const QImage& frame, int durationMs) = 0;
    // Writes what is left to the device; nothing may be added after.
    [[nodiscard]] virtual std::optional<EncodeFailure> finish() = 0;
};

// A looping, lossless animated WebP.
std::unique_ptr<FrameEncoder> makeWebPEncoder(QIODevice& device, QSize size);
// A looping animated GIF: each frame holds its own colours exactly when they are 256 or
// fewer, and a palette quantised to 256 otherwise.
std::unique_ptr<FrameEncoder> makeGifEncoder(QIODevice& device, QSize size);

}  // namespace ortix
