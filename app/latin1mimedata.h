// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QMimeData>

#include <optional>

namespace ortix {

// Bytes of ISO 8859-1 on the clipboard as plain text, shared with the text they were copied
// from: copying costs nothing whatever their size, and each program that asks for them gets
// these same bytes as UTF-8 (ASCII text, the usual case, as it stands; any other text converted
// once, at the first request).
class Latin1MimeData : public QMimeData {
public:
    explicit Latin1MimeData(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const QByteArray& utf8() const;

    QByteArray m_bytes;
    mutable std::optional<QByteArray> m_utf8;
};

}  // namespace ortix
