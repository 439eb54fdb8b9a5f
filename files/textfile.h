#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>
#include <variant>

namespace ortix {

// Whole text files, byte for byte: one byte is one character, nothing is converted.
// Failures are returned, never shown.
enum class FileFailure { Open, Read, Write };

// Everything from the device's position to its end; nullopt when a read fails.
std::optional<QByteArray> readWhole(QIODevice& device);

// The whole content of the file at `path`, or why it could not be had.
std::variant<QByteArray, FileFailure> readTextFile(const QString& path);

// Replaces the file at `path` by `bytes`. The bytes go to a temporary file in the same folder
// that takes the file's place only once it is complete, so after any failure the file that
// was there is unchanged.
std::optional<FileFailure> writeTextFile(const QString& path, const QByteArray& bytes);

}  // namespace ortix
