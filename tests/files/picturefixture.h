// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the picture, page-layout, printing and menu tests share: a drawing core with the
// picture and print commands over scripted dialogs and a fake printer, and picture files
// made to measure.
#pragma once

#include "files/picturecommands.h"
#include "files/printcommands.h"
#include "files/printlayout.h"
#include "platform/picturefile.h"
#include "platform/qtcommondialog.h"
#include "tests/files/fakeprinter.h"
#include "tests/support/corefixture.h"
#include "tests/support/scripted.h"

#include <QtTest>

#include <QColorDialog>
#include <QImageReader>
#include <QtEndian>

#include <sys/resource.h>
#include <csignal>

using namespace ortix;
using ortix::test::Core;
using ortix::test::FakePrinter;
using ortix::test::RecordingMessageBoxes;
using ortix::test::ScriptedDialog;

namespace ortix::test {

const QString kTitle = QStringLiteral("Save Image");
const QString kSaveFilter = QStringLiteral("Save Image As Bitmap|*.bmp");
const QString kTextureFilter =
    QStringLiteral("Tutti i file (*.*)|*.*| File grafici (*.jpg)|*.bmap| File Ortix (*.bmp)|*.bmp");
const QSize kArea(639, 471);
const QColor kRed(255, 0, 0);

// A drawing core with the picture and print commands over the scripted dialog, the recording
// message boxes and a fake printer; it counts the canvas's repaint requests.
struct Pictures {
    Core core;
    ScriptedDialog dialog;
    RecordingMessageBoxes messages;
    Module1 module1{core.window, messages};
    PictureCommands pictures{core.canvas, dialog, module1, messages};
    FakePrinter printer;
    PrintCommands print{core.canvas, printer, module1, core.window, messages};
    int repaints = 0;

    Pictures() {
        core.canvas.setRepaintHandler([this] { ++repaints; });
    }
    Canvas& canvas() { return core.canvas; }
    QImage image() { return core.canvas.image().convertToFormat(QImage::Format_RGB32); }
    // A turtle figure, and a red line along the drawing area's top row.
    void drawSomething() {
        core.draw("FF+FF+FF");
        core.canvas.line(0, 0, float(kArea.width() - 1), 0, kRed);
    }
};

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A picture of `size` whose every pixel differs from its neighbours and from white.
inline QImage pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 200, (y * 5) % 200, ((x + y) * 3) % 200));
    return image;
}

// A picture file whose content is in `format`, whatever its name.
inline bool writePicture(const QString& path, const QImage& image, const char* format) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && image.save(&f, format);
}

// What the canvas shows with `picture` under an empty drawing.
inline QImage composite(const QImage& picture, const QColor& background) {
    QImage image(kArea, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.drawImage(0, 0, picture);
    return image;
}

// The header of a 24-bit bitmap that claims `width` × `height` pixels but holds almost none.
inline QByteArray hugeBitmapHeader(qint32 width, qint32 height) {
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(54 + 1024, b.data() + 2);
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(width, b.data() + 18);
    qToLittleEndian<qint32>(height, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    return b + QByteArray(1024, '\x55');
}

inline quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray length(4, '\0'), crc(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return length + type + data + crc;
}

// A PNG of a `width` × `height` RGB picture whose image data is a few bytes of nothing.
inline QByteArray hugePng(quint32 width, quint32 height) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           pngChunk("IEND", QByteArray());
}

// Limits the size of files this process writes, as a full disk would, until the end of the
// scope. Exceeding the limit fails the write instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

using Shown = ScriptedDialog::Shown;
using Kind = ScriptedDialog::Kind;

inline QList<printlayout::PlacedLine> placedLines(const FakePrinter::Job& job) {
    QList<printlayout::PlacedLine> lines;
    for (const auto& t : job.texts) lines.append({t.page, t.topLeft, t.text});
    return lines;
}

// The lines a job of `texts` should show with the fake printer's metrics: one per line, 240
// apart, 62 to a page of 15000.
inline QList<printlayout::PlacedLine> expectedLines(const QStringList& texts) {
    QList<printlayout::PlacedLine> lines;
    for (int i = 0; i < texts.size(); ++i)
        lines.append({i / 62, QPointF(0, (i % 62) * 240.0), texts[i]});
    return lines;
}

}  // namespace ortix::test

namespace ortix::printlayout {
inline bool operator==(const PlacedLine& a, const PlacedLine& b) {
    return a.page == b.page && a.topLeft == b.topLeft && a.text == b.text;
}
inline char* toString(const PlacedLine& line) {
    return QTest::toString(QStringLiteral("page %1 at (%2, %3): \"%4\"")
                               .arg(line.page)
                               .arg(line.topLeft.x())
                               .arg(line.topLeft.y())
                               .arg(line.text));
}
}  // namespace ortix::printlayout

using Commands = QStringList;
Q_DECLARE_METATYPE(QList<printlayout::PlacedLine>)
