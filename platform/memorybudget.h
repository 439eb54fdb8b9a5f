// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How much memory the process may still take. The machine's available memory is only one
// bound: a control group (a systemd slice, a container) and the resource limits of the
// process (ulimit -v, -d) can allow much less, and an allocation beyond any of them fails
// or gets the process killed. Everything is read from files below a root folder, "/" for the
// running process, so that a test can give a made-up /proc and /sys/fs/cgroup.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ortix {

// Bytes the process may still allocate under each bound; nullopt where a bound sets no limit
// or cannot be read.
struct MemoryRoom {
    std::optional<qint64> available;     // MemAvailable of /proc/meminfo
    std::optional<qint64> controlGroup;  // the least room under the memory limits of the
                                         // process's control group and every group above it
    std::optional<qint64> addressSpace;  // the address-space limit less VmSize
    std::optional<qint64> data;          // the data-size limit less VmData

    // The least of the known bounds; the largest qint64 when none is known.
    qint64 least() const;
};

// The bounds as the files below `root` give them: proc/meminfo, proc/self/{status,limits,
// cgroup}, and the memory controllers of cgroup v2 (memory.max, memory.current) and v1
// (memory.limit_in_bytes, memory.usage_in_bytes) under sys/fs/cgroup.
MemoryRoom readMemoryRoom(const QString& root);

// The room less a reserve for the program itself: a quarter of the room, at most 256 MiB,
// so that a small job still runs where little memory is left. Never negative.
qint64 memoryBudget(const MemoryRoom& room);

// The budget of the running process.
qint64 memoryBudget();

}  // namespace ortix
