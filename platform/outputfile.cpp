// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/outputfile.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ortix {

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at` (its code point in `code`), or 0.
int utf8Sequence(QByteArrayView bytes, qsizetype at, char32_t& code) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool isEscapedByte(char16_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

}  // namespace

QString fileNameFromBytes(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Sequence(bytes, at, code);
        if (length == 0) {
            name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        const char32_t codes[1] = {code};
        name += QString::fromUcs4(codes, 1);
        at += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype from = 0;
    const auto flush = [&](qsizetype to) {
        if (to > from) bytes += QStringView(name).mid(from, to - from).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool paired = QChar::isLowSurrogate(c) && i > 0 && name[i - 1].isHighSurrogate();
        if (!isEscapedByte(c) || paired) continue;
        flush(i);
        bytes += char(c - kEscapeBase);
        from = i + 1;
    }
    flush(name.size());
    return bytes;
}

QString displayedFileName(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

OutputFile::OutputFile(const QString& path, Dash dash)
    : m_path(fileNameBytes(path)),
      m_standardOutput(dash == Dash::IsStandardOutput && path == QLatin1String("-")) {}

OutputFile::~OutputFile() {
    cancel();
}

bool OutputFile::fail(int error) {
    if (m_error == 0) {
        m_error = error != 0 ? error : EIO;
        setErrorString(QString::fromLocal8Bit(std::strerror(m_error)));
    }
    return false;
}

bool OutputFile::open(OpenMode mode) {
    if (isOpen() || (mode & ~QIODevice::Unbuffered) != QIODevice::WriteOnly) return false;
    if (m_standardOutput) {
        m_direct = true;
        m_fd = STDOUT_FILENO;
        return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    struct stat target {};
    const bool exists = ::stat(m_path.constData(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) return fail(EISDIR);
    if (exists && !S_ISREG(target.st_mode)) {
        m_direct = true;
        m_fd = ::open(m_path.constData(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) return fail(errno);
        return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    m_final = m_path;
    if (exists) {
        // A symbolic link to a regular file stays: the file it names is replaced.
        const std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(m_path.constData(), nullptr), &std::free);
        if (!real) return fail(errno);
        m_final = real.get();
        if (::access(m_final.constData(), W_OK) != 0) return fail(errno);
        m_keepOwner = true;
        m_uid = target.st_uid;
        m_gid = target.st_gid;
        m_mode = target.st_mode & 07777;
    }
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary =
            m_final + '.' +
            QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, '0');
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                      0666);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        m_temporary.clear();
        return fail(errno);
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    if (m_error != 0 || m_fd < 0) return -1;
    if (m_buffer.size() + size > kBufferSize && !drain()) return -1;
    if (size >= kBufferSize) {
        m_buffer = QByteArray::fromRawData(data, qsizetype(size));
        const bool written = drain();
        m_buffer = QByteArray();
        return written ? size : -1;
    }
    m_buffer.append(data, qsizetype(size));
    return size;
}

bool OutputFile::drain() {
    const char* at = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, at, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        at += n;
        left -= n;
    }
    m_buffer.clear();
    return true;
}

bool OutputFile::commit() {
    if (m_fd < 0) {
        cancel();
        return m_error == 0 ? fail(EBADF) : false;
    }
    bool ok = m_error == 0 && drain();
    if (ok && !m_direct) {
        if (m_keepOwner) {
            // Only a privileged process may give a file away; the mode is kept either way.
            (void)::fchown(m_fd, m_uid, m_gid);
            if (::fchmod(m_fd, m_mode) != 0) ok = fail(errno);
        }
        if (ok && ::fsync(m_fd) != 0) ok = fail(errno);
    }
    if (!m_standardOutput && m_fd >= 0) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && ok) ok = fail(errno);
    }
    if (ok && !m_direct && ::rename(m_temporary.constData(), m_final.constData()) != 0)
        ok = fail(errno);
    if (ok) m_temporary.clear();
    cancel();
    return ok;
}

void OutputFile::closeDescriptor() {
    if (m_fd >= 0 && !m_standardOutput) ::close(m_fd);
    m_fd = -1;
}

void OutputFile::cancel() {
    closeDescriptor();
    if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
    m_temporary.clear();
    m_buffer.clear();
    if (isOpen()) QIODevice::close();
}

}  // namespace ortix
