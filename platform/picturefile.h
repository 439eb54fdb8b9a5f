// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>

#include <optional>
#include <variant>

namespace ortix {

// Picture files: pictures read by content through Qt's image readers, the canvas written as a
// Windows bitmap. Failures are returned, never shown.
enum class PictureFailure {
    Open,        // the file cannot be opened or created
    NotPicture,  // no reader recognises the content, it is damaged, or it exceeds Qt's
                 // allocation limit
    Write,       // writing or replacing the file failed
};

// The picture in `device`, recognised by its content whatever its name says: BMP, PNG, PBM,
// PGM, PPM, XBM and XPM, and JPEG, GIF, ICO, SVG or any other format an installed Qt image
// plugin reads. Qt's allocation limit stays in force, so a picture that would need more
// memory than it allows is refused before it is decoded.
[[nodiscard]] std::variant<QImage, PictureFailure> readPicture(QIODevice& device);
[[nodiscard]] std::variant<QImage, PictureFailure> loadPicture(const QString& path);

// The image as a 24-bit Windows bitmap (BITMAPINFOHEADER, rows bottom-up, no compression).
[[nodiscard]] std::optional<PictureFailure> writeBmp(QIODevice& device, const QImage& image);
// Replaces the file at `path` by the bitmap, without asking and without adding an extension,
// as an OutputFile writes it (outputfile.h): after a failure a regular file that was there is
// unchanged, and a FIFO or a device is written directly; a FIFO that nobody reads is refused at
// once.
// `reason`, when given, receives the system's description of a failure.
[[nodiscard]] std::optional<PictureFailure> saveBmp(const QString& path, const QImage& image,
                                                    QString* reason = nullptr);
// The same for a format that Qt's image writers know ("PNG", say).
[[nodiscard]] std::optional<PictureFailure> savePicture(const QString& path, const QImage& image,
                                                        const char* format,
                                                        QString* reason = nullptr);

}  // namespace ortix
