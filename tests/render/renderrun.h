// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the renderer's tests share: programs to give it, running it as a real program, and
// comparing the pictures it writes.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ortix::test {

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes, or "<unreadable>".
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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

// A run of the renderer in `folder`; `limit` (a resource and its value) is set in the child
// before it starts, `group`, when given, is the cgroup.procs file the child joins, and `user`,
// when not negative, the user (and group of the same number) it runs as.
inline Finished runLimited(const QString& folder, const QStringList& arguments, int resource,
                           qint64 limit, const QByteArray& group = {}, int user = -1) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setChildProcessModifier([resource, limit, group, user] {
        if (resource >= 0) {
            const rlimit value{rlim_t(limit), rlim_t(limit)};
            setrlimit(resource, &value);
        }
        if (!group.isEmpty()) {
            const int fd = open(group.constData(), O_WRONLY);
            if (fd < 0 || write(fd, "0", 1) != 1) _exit(99);
            close(fd);
        }
        if (user >= 0 &&
            (setgroups(0, nullptr) != 0 || setgid(gid_t(user)) != 0 || setuid(uid_t(user)) != 0))
            _exit(98);
    });
    // Another user may not reach the build folder (a checkout inside a private folder): that
    // user runs a copy in `folder`, which the test has opened to it.
    QString program = QStringLiteral(ORTIX_RENDER_EXECUTABLE);
    if (user >= 0) {
        const QString copy = QDir(folder).filePath(QStringLiteral("ortix-render"));
        if (!QFile::exists(copy) && !QFile::copy(program, copy)) return Finished{};
        program = copy;
    }
    process.start(program, arguments);
    Finished f;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return f;
    }
    // A crash or a kill (an abort on std::bad_alloc, the kernel's out-of-memory killer, SIGXFSZ)
    // shows as -1 - signal.
    f.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    f.out = process.readAllStandardOutput();
    f.err = process.readAllStandardError();
    return f;
}

// A memory control group of its own with a limit, below the group of this process: cgroup v1's
// memory controller or cgroup v2 with the memory controller. Not valid where none can be made
// (not root, no memory controller).
class MemoryGroup {
public:
    explicit MemoryGroup(qint64 limit) {
        QFile own(QStringLiteral("/proc/self/cgroup"));
        if (!own.open(QIODevice::ReadOnly)) return;
        const QString name =
            QStringLiteral("/ortix-test-%1").arg(QCoreApplication::applicationPid());
        for (const QByteArray& line : own.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() < 3) continue;
            const QString path = QString::fromUtf8(parts.mid(2).join(':'));
            if (parts[1].split(',').contains("memory")) {
                if (make(QStringLiteral("/sys/fs/cgroup/memory") + path + name,
                         "memory.limit_in_bytes", limit))
                    return;
            } else if (parts[0] == "0" && parts[1].isEmpty()) {
                QFile controllers(QStringLiteral("/sys/fs/cgroup/cgroup.controllers"));
                if (controllers.open(QIODevice::ReadOnly) &&
                    controllers.readAll().split(' ').contains("memory") &&
                    make(QStringLiteral("/sys/fs/cgroup") + path + name, "memory.max", limit))
                    return;
            }
        }
    }
    ~MemoryGroup() {
        if (!m_folder.isEmpty()) QDir().rmdir(m_folder);
    }
    bool isValid() const { return !m_folder.isEmpty(); }
    QByteArray procs() const {
        return QFile::encodeName(m_folder + QStringLiteral("/cgroup.procs"));
    }

private:
    bool make(const QString& folder, const char* limitFile, qint64 limit) {
        if (!QDir().mkpath(folder)) return false;
        QFile file(folder + QLatin1Char('/') + QLatin1String(limitFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(limit)) < 0 ||
            !file.flush()) {
            QDir().rmdir(folder);
            return false;
        }
        m_folder = folder;
        return true;
    }

    QString m_folder;
};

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
