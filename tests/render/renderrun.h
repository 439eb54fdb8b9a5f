// What the renderer's tests share: programs to give it, running it as a real program, and
// comparing the pictures it writes.
#pragma once

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>

namespace ortix::test {

// Six lines as the program writes them: LF CR between the lines, CR LF after the last.
inline QByteArray programText(const QByteArray& angle, const QByteArray& base,
                              const QByteArray& axiom, const QByteArray& rule1 = {},
                              const QByteArray& rule2 = {}, const QByteArray& rule3 = {}) {
    return angle + "\n\r" + base + "\n\r" + axiom + "\n\r" + rule1 + "\n\r" + rule2 + "\n\r" +
           rule3 + "\r\n";
}

inline QByteArray example(const char* name) {
    QFile file(QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing example %s", name);
    return file.readAll();
}

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// ortix-render with `arguments`, in `workingDirectory` when one is given; exit code -1 when it
// did not end normally within four minutes.
inline Finished runRenderer(const QStringList& arguments, const QString& workingDirectory = {}) {
    QProcess process;
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(ORTIX_RENDER_EXECUTABLE), arguments);
    Finished f;
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return f;
    }
    f.exitCode = process.exitCode();
    f.out = process.readAllStandardOutput();
    f.err = process.readAllStandardError();
    return f;
}

inline QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// How many pixels differ; -1 when the sizes do.
inline int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = rgb(a), y = rgb(b);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row)) ++n;
    return n;
}

// The rectangle of pixels that differ from white; null when there are none.
inline QRect drawnArea(const QImage& image) {
    const QImage x = rgb(image);
    QRect area;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != qRgb(255, 255, 255)) area = area.united(QRect(col, row, 1, 1));
    return area;
}

}  // namespace ortix::test
