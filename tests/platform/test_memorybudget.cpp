// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/memorybudget.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ortix;

namespace {

using Files = QMap<QString, QByteArray>;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;
// Marks a value as unknown in the data rows; known() turns it into an empty optional.
constexpr qint64 kNone = -1;

// Writes a count as the kernel writes cgroup files: decimal digits and a newline.
QByteArray bytes(qint64 n) {
    return QByteArray::number(n) + '\n';
}

// Imitates /proc/self/limits with only the soft limits of data size and address space varied, each
// padded to 21 characters so the hard limit column stays aligned as in the header.
QByteArray limitsFile(const QByteArray& addressSpace, const QByteArray& data) {
    return "Limit                     Soft Limit           Hard Limit           Units     \n"
           "Max cpu time              unlimited            unlimited            seconds   \n"
           "Max data size             " +
           data.leftJustified(21) + "unlimited            bytes     \n" +
           "Max stack size            8388608              unlimited            bytes     \n"
           "Max address space         " +
           addressSpace.leftJustified(21) + "unlimited            bytes     \n";
}

// MemAvailable is 4194304 kB, exactly 4 GiB, which each row built on base expects as available;
// MemTotal and MemFree hold other values, so reading them gives a wrong result.
const QByteArray kMeminfo =
    "MemTotal:       24683940 kB\nMemFree:        22407164 kB\n"
    "MemAvailable:    4194304 kB\nBuffers:          120000 kB\n";
// VmSize is 300 MiB and VmData 100 MiB, the amounts taken off the address-space and data limits;
// VmPeak and VmRSS differ from both.
const QByteArray kStatus =
    "Name:\tortix\nVmPeak:\t  400000 kB\nVmSize:\t  307200 kB\n"
    "VmData:\t  102400 kB\nVmRSS:\t   51200 kB\n";
// What the kernel shows as no limit in cgroup v1.
const QByteArray kV1Unlimited = "9223372036854771712\n";

// Turns kNone into an empty optional and keeps every other value, zero included.
std::optional<qint64> known(qint64 n) {
    return n == kNone ? std::nullopt : std::optional(n);
}

}  // namespace

class TestMemoryBudget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roomFromFiles_data() {
        QTest::addColumn<Files>("files");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("controlGroup");
        QTest::addColumn<qint64>("addressSpace");
        QTest::addColumn<qint64>("data");

        // The base limits are both unlimited, so address space and data stay unknown unless a row
        // replaces this file.
        const Files base{{"proc/meminfo", kMeminfo},
                         {"proc/self/status", kStatus},
                         {"proc/self/limits", limitsFile("unlimited", "unlimited")}};
        // QMap::insert with a map overwrites equal keys, which is how rows replace the base limits
        // file.
        const auto with = [&](const Files& more) {
            Files files = base;
            files.insert(more);
            return files;
        };

        // memory.max reads "max", so no group room is known even though 1 GiB is in use.
        QTest::newRow("no limits: the machine's available memory")
            << with({{"proc/self/cgroup", "0::/user.slice\n"},
                     {"sys/fs/cgroup/cgroup.controllers", "cpu memory\n"},
                     {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
                     {"sys/fs/cgroup/user.slice/memory.current", bytes(kGiB)}})
            << 4 * kGiB << kNone << kNone << kNone;
        // With no files at all, every value is unknown and nothing fails.
        QTest::newRow("nothing readable") << Files{} << kNone << kNone << kNone << kNone;
        // Only the scope has a limit: 1 GiB less 100 MiB in use leaves 924 MiB.
        QTest::newRow("v2: the group's own limit")
            << with({{"proc/self/cgroup", "0::/app.slice/ortix.scope\n"},
                     {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                     {"sys/fs/cgroup/app.slice/memory.max", "max\n"},
                     {"sys/fs/cgroup/app.slice/memory.current", bytes(3 * kGiB)},
                     {"sys/fs/cgroup/app.slice/ortix.scope/memory.max", bytes(kGiB)},
                     {"sys/fs/cgroup/app.slice/ortix.scope/memory.current", bytes(100 * kMiB)}})
            << 4 * kGiB << 924 * kMiB << kNone << kNone;
        // The least room up the path counts: user.slice leaves 2 GiB − 1800 MiB = 248 MiB, less
        // than app.scope's 1 GiB − 10 MiB = 1014 MiB.
        QTest::newRow("v2: a tighter limit two groups up")
            << with({{"proc/self/cgroup", "0::/user.slice/user-1000.slice/app.scope\n"},
                     {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                     {"sys/fs/cgroup/user.slice/memory.max", bytes(2 * kGiB)},
                     {"sys/fs/cgroup/user.slice/memory.current", bytes(1800 * kMiB)},
                     {"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "max\n"},
                     {"sys/fs/cgroup/user.slice/user-1000.slice/memory.current", bytes(kGiB)},
                     {"sys/fs/cgroup/user.slice/user-1000.slice/app.scope/memory.max", bytes(kGiB)},
                     {"sys/fs/cgroup/user.slice/user-1000.slice/app.scope/memory.current",
                      bytes(10 * kMiB)}})
            << 4 * kGiB << 248 * kMiB << kNone << kNone;
        // Usage 4096 bytes over the limit gives 0, never a negative room.
        QTest::newRow("v2: over its limit, no room")
            << with({{"proc/self/cgroup", "0::/box\n"},
                     {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                     {"sys/fs/cgroup/box/memory.max", bytes(kGiB)},
                     {"sys/fs/cgroup/box/memory.current", bytes(kGiB + 4096)}})
            << 4 * kGiB << qint64(0) << kNone << kNone;
        // The files exist only at the mount's root and its inner folder, and the root's 512 MiB −
        // 12 MiB = 500 MiB must still be found.
        QTest::newRow("v2 in a container that sees only its own group")
            << with({{"proc/self/cgroup", "0::/system.slice/docker-1.scope/inner\n"},
                     {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                     {"sys/fs/cgroup/memory.max", bytes(512 * kMiB)},
                     {"sys/fs/cgroup/memory.current", bytes(12 * kMiB)},
                     {"sys/fs/cgroup/inner/memory.max", "max\n"},
                     {"sys/fs/cgroup/inner/memory.current", bytes(kMiB)}})
            << 4 * kGiB << 500 * kMiB << kNone << kNone;
        // Only the memory controller's line counts; the root's no-limit value is outweighed by
        // box's 1 GiB − 300 MiB = 724 MiB.
        QTest::newRow("v1: memory.limit_in_bytes less usage")
            << with({{"proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/box\n1:name=systemd:/\n"},
                     {"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
                     {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(8 * kGiB)},
                     {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", bytes(kGiB)},
                     {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", bytes(300 * kMiB)}})
            << 4 * kGiB << 724 * kMiB << kNone << kNone;
        // jobs leaves 1 GiB − 900 MiB = 124 MiB, less than its unlimited child one.
        QTest::newRow("v1: a tighter parent")
            << with({{"proc/self/cgroup", "4:memory:/jobs/one\n"},
                     {"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
                     {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(kGiB)},
                     {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", bytes(kGiB)},
                     {"sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", bytes(900 * kMiB)},
                     {"sys/fs/cgroup/memory/jobs/one/memory.limit_in_bytes", kV1Unlimited},
                     {"sys/fs/cgroup/memory/jobs/one/memory.usage_in_bytes", bytes(kMiB)}})
            << 4 * kGiB << 124 * kMiB << kNone << kNone;
        // The v1 no-limit value is read as a plain number here: the expected room is that value
        // less 1 GiB in use.
        QTest::newRow("v1 without limits")
            << with({{"proc/self/cgroup", "4:memory:/\n"},
                     {"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
                     {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(kGiB)}})
            << 4 * kGiB << qint64(9223372036854771712LL - kGiB) << kNone << kNone;
        // The unified hierarchy lists no controllers, so the v1 group decides: 2 GiB − 1 GiB = 1
        // GiB.
        QTest::newRow("hybrid: v1 memory limit, v2 without the memory controller")
            << with({{"proc/self/cgroup", "4:memory:/box\n0::/box\n"},
                     {"sys/fs/cgroup/unified/cgroup.controllers", "\n"},
                     {"sys/fs/cgroup/unified/box/cgroup.procs", "1\n"},
                     {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", bytes(2 * kGiB)},
                     {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", bytes(kGiB)}})
            << 4 * kGiB << kGiB << kNone << kNone;
        // An address-space limit of 1 GiB less the 300 MiB VmSize leaves 724 MiB.
        QTest::newRow("address-space limit less what is mapped")
            << with({{"proc/self/limits", limitsFile("1073741824", "unlimited")}}) << 4 * kGiB
            << kNone << 724 * kMiB << kNone;
        // A data limit of 512 MiB less the 100 MiB VmData leaves 412 MiB.
        QTest::newRow("data limit less the data segment")
            << with({{"proc/self/limits", limitsFile("unlimited", "536870912")}}) << 4 * kGiB
            << kNone << kNone << 412 * kMiB;
        // A 100 MiB limit with 300 MiB already mapped gives 0, not a negative room.
        QTest::newRow("address-space limit already reached")
            << with({{"proc/self/limits", limitsFile("104857600", "unlimited")}}) << 4 * kGiB
            << kNone << qint64(0) << kNone;
    }
    void roomFromFiles() {
        QFETCH(Files, files);
        QFETCH(qint64, available);
        QFETCH(qint64, controlGroup);
        QFETCH(qint64, addressSpace);
        QFETCH(qint64, data);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Each file is written under a fresh temporary root, parent folders included, and
        // readMemoryRoom reads them relative to that root.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = root.filePath(it.key());
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A short write would leave a cut-off file and a misleading result.
            QCOMPARE(file.write(it.value()), it.value().size());
        }

        const MemoryRoom room = readMemoryRoom(root.path());
        // The fields are optionals, so an unknown value must be empty, not zero or -1.
        QCOMPARE(room.available, known(available));
        QCOMPARE(room.controlGroup, known(controlGroup));
        QCOMPARE(room.addressSpace, known(addressSpace));
        QCOMPARE(room.data, known(data));
    }

    // The least bound counts, less a reserve that leaves most of a small room usable.
    void budget_data() {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("controlGroup");
        QTest::addColumn<qint64>("addressSpace");
        QTest::addColumn<qint64>("budget");

        // The rows fit a reserve of 256 MiB or a quarter of the least room, whichever is less: 16
        // GiB keeps 16 GiB − 256 MiB.
        QTest::newRow("large machine") << 16 * kGiB << kNone << kNone << 16 * kGiB - 256 * kMiB;
        QTest::newRow("the group's room is least")
            << 16 * kGiB << 2 * kGiB << 3 * kGiB << 2 * kGiB - 256 * kMiB;
        // 700 MiB is least, and a quarter of it, 175 MiB, is under 256 MiB, leaving 525 MiB.
        QTest::newRow("the address space is least")
            << 16 * kGiB << 2 * kGiB << 700 * kMiB << 525 * kMiB;
        QTest::newRow("small machine keeps most of its room")
            << 200 * kMiB << kNone << kNone << 150 * kMiB;
        // A quarter of 4000 bytes is 1000, leaving 3000.
        QTest::newRow("a few bytes") << qint64(4000) << kNone << kNone << qint64(3000);
        QTest::newRow("no room") << 16 * kGiB << qint64(0) << kNone << qint64(0);
        // With no bound known, the budget starts from the largest qint64 less the 256 MiB reserve.
        QTest::newRow("nothing known")
            << kNone << kNone << kNone << std::numeric_limits<qint64>::max() - 256 * kMiB;
    }
    void budget() {
        QFETCH(qint64, available);
        QFETCH(qint64, controlGroup);
        QFETCH(qint64, addressSpace);
        QFETCH(qint64, budget);
        // The data room is left unknown in every row.
        const MemoryRoom room{known(available), known(controlGroup), known(addressSpace), {}};
        QCOMPARE(memoryBudget(room), budget);
    }
};

QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "test_memorybudget.moc"
