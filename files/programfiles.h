// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Files and output: program files and the help text. A program file is the six parameter
// fields as lines of bytes; saving composes them in Text1 and writes Text1, loading reads a
// file into Text1 and splits it back into the fields, whose change handlers update the
// L-system. Everything passes through the WindowSide, the shared dialog and the message
// boxes, so the commands run the same against the real window and against a test's fakes.
#pragma once

#include "files/textfile.h"
#include "generation/windowside.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace ortix {

// The module of the text-file routines and the last file name a file dialog gave.
class Module1 {
public:
    Module1(WindowSide& window, MessageBoxes& messages) : m_window(window), m_messages(messages) {}

    // The path of the last confirmed file dialog of any file command; never cleared.
    QString ProgramFileName;

    // Writes Text1 and CR LF to `path`, asking first when a file of that name exists; a
    // failure is shown to the user and leaves any existing file unchanged.
    void SaveTextFile(const QString& path);
    // Text1 := the file's bytes, caption := "File del programma: " + (shownName, or else
    // path), and true. Anything but a regular file is refused without waiting for it. A
    // failure is shown to the user and leaves Text1 and the caption as they were.
    bool LoadTextFile(const QString& path, const QString& shownName = QString());

    // The most bytes LoadTextFile reads; by default textFileLimit(). Tests set a small one.
    void setReadLimit(std::function<qint64()> limit) { m_readLimit = std::move(limit); }

private:
    WindowSide& m_window;
    MessageBoxes& m_messages;
    std::function<qint64()> m_readLimit = &textFileLimit;
};

// The program-file and help commands of the main window.
class ProgramFiles {
public:
    ProgramFiles(WindowSide& window, CommonDialog& dialog, MessageBoxes& messages)
        : m_window(window), m_dialog(dialog), m_module1(window, messages) {}
    ProgramFiles(const ProgramFiles&) = delete;
    ProgramFiles& operator=(const ProgramFiles&) = delete;

    Module1& module1() { return m_module1; }

    void saveProgram();
    void loadProgram();
    // Shows "help.orx" from the working folder, or else the installed help file (see
    // setInstalledHelpFile), captioned "help.orx" either way; when neither is a file, the
    // open error as for any text file.
    void showHelp();
    // Where Help looks when the working folder has no "help.orx". Until set, it is
    // ../share/ortix/help.orx from the executable's folder, where the install puts it.
    void setInstalledHelpFile(const QString& path) { m_installedHelpFile = path; }
    // Splits Text1 into Text2..Text7: LF is dropped, CR ends a line, lines after the sixth
    // are ignored. A field whose line has no CR gets the rest of the text, and the fields
    // after it get the empty text.
    void Caricaorx();
    // The six lines Caricaorx gives Text2..Text7 from a program text.
    [[nodiscard]] static QByteArrayList programLines(QByteArrayView text);

private:
    // Text2..Text7 joined by LF CR.
    QByteArray programText() const;

    WindowSide& m_window;
    CommonDialog& m_dialog;
    Module1 m_module1;
    QString m_installedHelpFile;
};

}  // namespace ortix
