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
    Q_OBJECT

public:
    explicit Latin1MimeData(QByteArray bytes)
        : m_bytes(std::move(bytes)), m_from(0), m_length(m_bytes.size()) {}
    // The `length` bytes from `from` of `bytes`, which stay shared until ownCopy().
    Latin1MimeData(QByteArray bytes, qsizetype from, qsizetype length)
        : m_bytes(std::move(bytes)), m_from(from), m_length(length) {}

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    QByteArrayView bytes() const { return QByteArrayView(m_bytes).sliced(m_from, m_length); }
    // Whether the bytes are still shared with `text`'s.
    bool shares(const QByteArray& text) const {
        return !text.isEmpty() && m_bytes.constData() == text.constData();
    }
    // Lets go of the shared text, keeping a copy of the bytes served.
    void ownCopy();

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const QByteArray& utf8() const;

    QByteArray m_bytes;
    qsizetype m_from, m_length;
    mutable std::optional<QByteArray> m_utf8;
};

}  // namespace ortix
