// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Output files as careful command-line tools write them. A new or regular file is written to an
// unnamed temporary file in its folder (a private named one where the file system has no
// unnamed files, removed again on SIGTERM, SIGINT and SIGHUP), which is given the old file's
// mode, owner, group, ACLs and extended attributes and only then takes its place; after any
// failure, or when the process is killed, the old file is unchanged and nothing is left
// beside it. A file with other hard links keeps them: once the new content is complete, and
// room for it is reserved (or, where the file system cannot reserve, found free), it is copied
// over the old content in place while every catchable signal that would end the process or run
// a handler waits, so that the file is old or new and never a mix; only SIGKILL and a loss of
// power can cut that copy. The file is reached through its folder's descriptor, so folders of
// any depth work. A program's own handlers of those signals keep their decisions: the named
// temporary is removed only when the signal ends the process. A symbolic link stays
// and the file it names is replaced; a dangling one creates that file, as cp does. A target
// that exists and is not a regular file (a FIFO, a device) is written directly, as cp and tee
// do (a FIFO without a reader is waited for or refused at once, as the caller chooses); so are
// standard output, /dev/stdout, /dev/fd/N and /proc/self/fd/N, at the position and in the append
// mode of the descriptor. Every write is checked; the first failure is kept with the system's own
// reason. File names are bytes: see fileNameBytes().
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace ortix {

// A file name given as bytes, as a QString from which fileNameBytes() gives the same bytes back:
// valid UTF-8 is decoded, every other byte b becomes the lone surrogate U+DC00 + b.
QString fileNameFromBytes(QByteArrayView bytes);
// The bytes of a file name: the inverse of fileNameFromBytes(), UTF-8 for any other text.
QByteArray fileNameBytes(const QString& name);
// The name as a person may read it in a message or a title: a lone surrogate shows as U+FFFD.
QString displayedFileName(const QString& name);

// True when `path` (as OutputFile takes it with Dash::IsStandardOutput) writes to standard
// output: "-", /dev/stdout, /dev/fd/1, /proc/self/fd/1.
bool writesToStandardOutput(const QString& path);

class OutputFile final : public QIODevice {
public:
    enum class Dash { IsFileName, IsStandardOutput };
    // What opening a FIFO that nobody reads does: wait for a reader, as command-line tools do,
    // or fail at once with ENXIO, as a window that must not freeze needs.
    enum class Reader { WaitFor, Required };

    // `path` as fileNameFromBytes() gives it; with Dash::IsStandardOutput, "-" is standard output.
    explicit OutputFile(const QString& path, Dash dash = Dash::IsFileName,
                        Reader reader = Reader::WaitFor);
    ~OutputFile() override;  // an uncommitted file is cancelled
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the target for writing (only QIODevice::WriteOnly); false with errorString().
    bool open(OpenMode mode = QIODevice::WriteOnly) override;
    bool isSequential() const override { return true; }

    // Writes out what is buffered and makes the written bytes the file: false, with the reason
    // in errorString(), when any write failed or the file cannot take its place; the temporary
    // file is then removed.
    [[nodiscard]] bool commit();
    // Drops what was written to a temporary file; a direct target keeps what it received.
    void cancel();
    // True once a write has failed.
    bool failed() const { return m_error != 0; }
    // True when the target is written directly rather than through a temporary file.
    bool isDirect() const { return m_direct; }
    // The system's error number of the first failure, 0 while there is none.
    int error() const { return m_error; }

    // Makes every later OutputFile use a named temporary file, as on a file system without
    // unnamed ones; for tests of that path.
    static void setUnnamedTemporariesAllowed(bool allowed);
    // Makes every later OutputFile find the room for an in-place copy as on a file system that
    // cannot reserve it (ext2); for tests of that path where no such file system can be mounted.
    static void setReservationAllowed(bool allowed);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error, const QString& detail = QString());
    bool openDescriptor(int fd);
    bool openTemporary();
    bool carryOver();
    bool place();
    bool copyInPlace();
    bool drain();
    QByteArray oldFileName() const;
    void closeDescriptor();
    void dropTemporaryName();

    QByteArray m_path;    // as given
    QByteArray m_folder;  // the folder of the file a temporary file replaces or becomes (as
                          // it is named in messages; m_folderFd is what the file is reached by)
    QByteArray m_name;
    QByteArray m_temporary;  // the name of a named temporary file in m_folder
    int m_folderFd = -1;
    int m_slot = -1;  // where m_temporary is noted for removal on a signal
    bool m_standardOutput = false;
    bool m_readerRequired = false;
    bool m_direct = false;
    bool m_unnamed = false;
    bool m_existed = false;
    bool m_inPlace = false;
    unsigned m_uid = 0, m_gid = 0, m_mode = 0;
    int m_fd = -1;
    int m_error = 0;
    QByteArray m_buffer;
};

}  // namespace ortix
