// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/latin1mimedata.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace ortix {

namespace {

const QString kText = QStringLiteral("text/plain");

bool isAscii(QByteArrayView bytes) {
    const char* d = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Eight bytes at a time: ASCII has the top bit of every byte clear.
    for (quint64 any = 0; i + 64 <= n; i += 64) {
        for (int k = 0; k < 64; k += 8) {
            quint64 word;
            std::memcpy(&word, d + i + k, sizeof word);
            any |= word;
        }
        if (any & 0x8080808080808080u) return false;
    }
    return std::all_of(d + i, d + n, [](char c) { return c >= 0; });
}

}  // namespace

QStringList Latin1MimeData::formats() const {
    return {kText};
}

bool Latin1MimeData::hasFormat(const QString& mimeType) const {
    return mimeType == kText;
}

void Latin1MimeData::ownCopy() {
    // An ASCII text is served as it stands, so its UTF-8 shares the text as well.
    const bool asciiShared = m_utf8 && m_utf8->constData() == m_bytes.constData() + m_from;
    m_bytes = bytes().toByteArray();
    m_from = 0;
    if (asciiShared) m_utf8 = m_bytes;
}

QVariant Latin1MimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != kText) return QVariant();
    if (type.id() == QMetaType::QString) return QString::fromLatin1(bytes());
    return utf8();
}

const QByteArray& Latin1MimeData::utf8() const {
    if (m_utf8) return *m_utf8;
    const QByteArrayView in = bytes();
    if (isAscii(in)) {
        const bool whole = m_from == 0 && m_length == m_bytes.size();
        return *(m_utf8 = whole ? m_bytes : in.toByteArray());
    }
    const char* d = in.data();
    const qsizetype high = std::count_if(d, d + in.size(), [](char c) { return c < 0; });
    // A byte from 0x80 on is two bytes of UTF-8: 0xC2 or 0xC3, then 10xxxxxx.
    QByteArray utf8(in.size() + high, Qt::Uninitialized);
    char* out = utf8.data();
    for (const char c : in) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xc0 | (b >> 6));
            *out++ = char(0x80 | (b & 0x3f));
        }
    }
    return *(m_utf8 = std::move(utf8));
}

}  // namespace ortix
