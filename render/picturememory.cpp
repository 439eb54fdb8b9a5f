// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/picturememory.h"

#include <QLocale>

#include <pthread.h>

#include <algorithm>

namespace ortix {

namespace {

constexpr qint64 kBytesPerPixel = 4;  // RGB32
// Working pictures of the lossless WebP animation encoder for each frame-sized picture: the
// imported frame, the canvases it compares and the candidate sub-frames it encodes.
constexpr qint64 kWebPPictures = 10;

// What each painting thread holds beside its stack: the painters of its bands with their
// clips and span buffers.
constexpr qint64 kBandBytes = 256 * 1024;
constexpr qint64 kBandsPerThread = 8;
constexpr qint64 kDefaultStack = 8 * 1024 * 1024;

// Whether the picture written is painted on --threads threads: PNG, BMP and animations.
bool paintedOnThreads(const RenderOptions& options) {
    return options.threads > 1 && options.format != OutputFormat::Svg &&
           options.format != OutputFormat::Pdf;
}

QString size(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString picture(const RenderOptions& options) {
    const QSize scaled = options.imageSize * options.scale;
    return QStringLiteral("%1x%2").arg(scaled.width()).arg(scaled.height());
}

}  // namespace

qint64 pictureBytes(const RenderOptions& options) {
    const qint64 canvas =
        qint64(options.imageSize.width()) * options.imageSize.height() * kBytesPerPixel;
    const qint64 scaled = canvas * options.scale * options.scale;
    qint64 bytes = canvas * (options.fit ? 2 : 1);
    const bool raster = options.format != OutputFormat::Svg && options.format != OutputFormat::Pdf;
    if (raster && (options.scale != 1 || options.antialias)) bytes += scaled;
    if (options.format == OutputFormat::Gif) bytes += 2 * scaled;  // the frame, the one before
    if (options.format == OutputFormat::WebP) bytes += (1 + kWebPPictures) * scaled;
    if (paintedOnThreads(options)) bytes += options.threads * paintingThreadBytes();
    return bytes;
}

qint64 paintingThreadBytes() {
    static const qint64 stack = [] {
        pthread_attr_t attributes;
        std::size_t bytes = 0;
        if (pthread_getattr_default_np(&attributes) != 0) return kDefaultStack;
        if (pthread_attr_getstacksize(&attributes, &bytes) != 0 || bytes == 0)
            bytes = std::size_t(kDefaultStack);
        pthread_attr_destroy(&attributes);
        return qint64(bytes);
    }();
    return stack + kBandsPerThread * kBandBytes;
}

int threadsWithin(const RenderOptions& options, qint64 budget) {
    if (!paintedOnThreads(options)) return options.threads;
    RenderOptions one = options;
    one.threads = 1;
    const qint64 room = budget - pictureBytes(one);
    const qint64 affordable = std::max<qint64>(0, room) / paintingThreadBytes();
    return affordable < 2 ? 1 : int(std::min<qint64>(affordable, options.threads));
}

std::optional<QString> pictureRefusal(const RenderOptions& options, qint64 budget) {
    const qint64 needed = pictureBytes(options);
    if (needed <= budget) return std::nullopt;
    return QStringLiteral(
               "the picture of %1 pixels refused: it needs %2 of memory, more than the %3 "
               "available.")
        .arg(picture(options), size(needed), size(budget));
}

QString pictureUnavailable(const RenderOptions& options, const QString& reason) {
    return QStringLiteral("the picture of %1 pixels refused: %2.")
        .arg(picture(options), !reason.isEmpty() ? reason
                                                 : QStringLiteral("its %1 of memory cannot be had")
                                                       .arg(size(pictureBytes(options))));
}

}  // namespace ortix
