// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>
#include <variant>

namespace ortix {

// Whole text files, byte for byte: one byte is one character, nothing is converted.
// Failures are returned, never shown.
enum class FileFailure {
    Open,
    Read,
    TooLarge,    // more bytes than the memory allows
    NotRegular,  // a FIFO, a device, a folder or a socket, not a regular file
    Write,
};

// Everything from the device's position to its end, or why it could not be had: a read that
// fails, or more than `limit` bytes (reading stops there, so a device without an end such as
// /dev/zero is read only up to the limit).
[[nodiscard]] std::variant<QByteArray, FileFailure> readWhole(QIODevice& device, qint64 limit);

// The whole content of the file at `path` (any kind of file, read up to `limit` bytes), or why
// it could not be had.
[[nodiscard]] std::variant<QByteArray, FileFailure> readTextFile(const QString& path, qint64 limit);

// The whole content of the regular file at `path`, refused at once when the path names anything
// else (NotRegular) or a file larger than `limit` (TooLarge); opening never waits for a writer,
// and a file that grows meanwhile is read only as far as it reached when it was opened.
// `reason`, when given, receives the system's description of a failure (empty where it has none).
[[nodiscard]] std::variant<QByteArray, FileFailure> readRegularFile(const QString& path,
                                                                    qint64 limit,
                                                                    QString* reason = nullptr);

// The most bytes a program or text file may have: the memory budget shared by the copies a
// loaded file lives in at once (Text1, the text being split, the fields).
[[nodiscard]] qint64 textFileLimit();

// Replaces the file at `path` by `bytes`, as an OutputFile writes it (platform/outputfile.h):
// after any failure a regular file that was there is unchanged, and a FIFO or a device is
// written directly; a FIFO that nobody reads is refused at once. `reason`, when given, receives the
// system's description of a failure.
[[nodiscard]] std::optional<FileFailure> writeTextFile(const QString& path, const QByteArray& bytes,
                                                       QString* reason = nullptr);

}  // namespace ortix
