// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "memorybudget.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <unistd.h>

#include <algorithm>
#include <limits>

namespace ortix {

namespace {

constexpr qint64 kMaxReserve = 256LL * 1024 * 1024;
constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();

// Proc and cgroup files are small; a file that cannot be read gives nothing.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(1 << 20);
}

std::optional<qint64> number(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

// The value of a "Name:   1234 kB" line, in bytes.
std::optional<qint64> kilobytesField(const QByteArray& text, const QByteArray& name) {
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(name + ':')) continue;
        const QList<QByteArray> words = line.mid(name.size() + 1).simplified().split(' ');
        if (const auto kb = number(words.value(0)); kb && *kb <= kNoLimit / 1024) return *kb * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

// The soft limit of a /proc/self/limits line ("Max address space  unlimited  unlimited
// bytes"); nullopt when unlimited.
std::optional<qint64> softLimit(const QByteArray& limits, const QByteArray& name) {
    for (const QByteArray& line : limits.split('\n'))
        if (line.startsWith(name + ' '))
            return number(line.mid(name.size()).simplified().split(' ').value(0));
    return std::nullopt;
}

qint64 roomUnder(qint64 limit, qint64 used) {
    return std::max<qint64>(0, limit - used);
}

// The folder of the group `path` below the hierarchy mounted at `mount`. Inside a container
// the mount may show only a part of the hierarchy: the path's leading parts are dropped until
// a folder exists.
QString groupFolder(const QString& mount, QString path) {
    for (;;) {
        const QString folder = QDir::cleanPath(mount + QLatin1Char('/') + path);
        if (QFileInfo(folder).isDir()) return folder;
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
        if (path.isEmpty() || path == QLatin1String("/")) return {};
        path = slash < 0 ? QString() : path.mid(slash);
    }
}

// The least room under the limits of the group at `folder` and of every group above it, up to
// the mount. `limitFile` holds the limit ("max" for none), `usageFile` what the group uses.
std::optional<qint64> hierarchyRoom(const QString& mount, QString folder, const char* limitFile,
                                    const char* usageFile) {
    std::optional<qint64> least;
    const QString top = QDir::cleanPath(mount);
    while (!folder.isEmpty()) {
        const QByteArray limit =
            readSmallFile(folder + QLatin1Char('/') + QLatin1String(limitFile)).trimmed();
        const auto bytes = number(limit);
        const auto used =
            number(readSmallFile(folder + QLatin1Char('/') + QLatin1String(usageFile)));
        if (bytes && used) {
            const qint64 room = roomUnder(*bytes, *used);
            least = least ? std::min(*least, room) : room;
        }
        if (folder == top || folder.size() <= top.size()) break;
        folder = QFileInfo(folder).path();
    }
    return least;
}

std::optional<qint64> controlGroupRoom(const QString& root) {
    const QString cgroups = root + QStringLiteral("/sys/fs/cgroup");
    std::optional<qint64> least;
    const auto take = [&](std::optional<qint64> room) {
        if (room) least = least ? std::min(*least, *room) : *room;
    };
    // Lines "id:controllers:path"; id 0 with no controllers is the v2 group.
    for (const QByteArray& line :
         readSmallFile(root + QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3) continue;
        const QString path = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2));
        if (parts[0] == "0" && parts[1].isEmpty()) {
            // Unified mode mounts v2 at the top, hybrid mode below it.
            for (const QString& mount : {cgroups, cgroups + QStringLiteral("/unified")}) {
                if (!QFileInfo::exists(mount + QStringLiteral("/cgroup.controllers"))) continue;
                const QString folder = groupFolder(mount, path);
                if (!folder.isEmpty())
                    take(hierarchyRoom(mount, folder, "memory.max", "memory.current"));
                break;
            }
        } else if (parts[1].split(',').contains("memory")) {
            const QString mount = cgroups + QStringLiteral("/memory");
            const QString folder = groupFolder(mount, path);
            if (!folder.isEmpty())
                take(
                    hierarchyRoom(mount, folder, "memory.limit_in_bytes", "memory.usage_in_bytes"));
        }
    }
    return least;
}

}  // namespace

qint64 MemoryRoom::least() const {
    qint64 room = kNoLimit;
    for (const std::optional<qint64>& bound : {available, controlGroup, addressSpace, data})
        if (bound) room = std::min(room, *bound);
    return room;
}

MemoryRoom readMemoryRoom(const QString& root) {
    MemoryRoom room;
    room.available =
        kilobytesField(readSmallFile(root + QStringLiteral("/proc/meminfo")), "MemAvailable");
    room.controlGroup = controlGroupRoom(root);
    const QByteArray limits = readSmallFile(root + QStringLiteral("/proc/self/limits"));
    const QByteArray status = readSmallFile(root + QStringLiteral("/proc/self/status"));
    if (const auto limit = softLimit(limits, "Max address space"))
        room.addressSpace = roomUnder(*limit, kilobytesField(status, "VmSize").value_or(0));
    if (const auto limit = softLimit(limits, "Max data size"))
        room.data = roomUnder(*limit, kilobytesField(status, "VmData").value_or(0));
    return room;
}

qint64 memoryBudget(const MemoryRoom& room) {
    const qint64 least = room.least();
    return std::max<qint64>(0, least - std::min(kMaxReserve, least / 4));
}

qint64 memoryBudget() {
    MemoryRoom room = readMemoryRoom(QStringLiteral(""));
    if (!room.available) room.available = qint64(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    return memoryBudget(room);
}

}  // namespace ortix
