// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/programfiles.h"

#include "files/textfile.h"
#include "generation/rewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ortix {

namespace {

// Saving joins the fields with LF CR. Caricaorx cleans the text with StringCleaner and then splits
// it at CR, so a saved program reads back field by field.
const QByteArray kLineBreak("\n\r");  // LF then CR, between the lines of a program text
const QByteArray kFileEnd("\r\n");    // after the last line of a file

const QString kCaption = QStringLiteral("File del programma: ");
const QString kOpenError =
    QStringLiteral("Si è verificato un errore mentre si cercava di aprire il file, riprovare.");

// The installed layout: bin/ortix and share/ortix/help.orx under one prefix.
QString installedHelpBesideExecutable() {
    // Without an application object there is no executable folder. The empty path is never a file,
    // so Help then tries the working folder's name.
    if (!QCoreApplication::instance()) return QString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/ortix/help.orx"));
}

}  // namespace

void Module1::SaveTextFile(const QString& path) {
    if (QFileInfo::exists(path)) {
        const Message question{QStringLiteral("Sovrascrivere il file esistente?"),
                               QString(),
                               MessageIcon::Question,
                               MessageButtons::YesNo,
                               MessageAnswer::No,
                               QString()};
        // Any answer but Yes leaves the file untouched, and No is the default answer.
        if (m_messages.show(question) != MessageAnswer::Yes) return;
    }
    // The fixed text of the message says what failed; the system's reason is shown beneath it.
    QString reason;
    if (auto failure = writeTextFile(path, m_window.text1() + kFileEnd, &reason))
        m_messages.show({kOpenError, QString(), MessageIcon::Warning, MessageButtons::Ok,
                         MessageAnswer::Ok, reason});
}

bool Module1::LoadTextFile(const QString& path, const QString& shownName) {
    QString reason;
    // The limit is asked for on each load, so a limit set through setReadLimit applies from the
    // next load on.
    auto content = readRegularFile(path, m_readLimit(), &reason);
    if (const QByteArray* bytes = std::get_if<QByteArray>(&content)) {
        m_window.setText1(*bytes);
        m_window.setCaption(kCaption + (shownName.isEmpty() ? path : shownName));
        return true;
    }
    m_messages.show({kOpenError, QStringLiteral("Editor di testo"), MessageIcon::Warning,
                     MessageButtons::Ok, MessageAnswer::Ok, reason});
    return false;
}

// Example: fields "F" and "F+F" give "F\n\rF+F". The separator goes before every field except the
// first.
QByteArray ProgramFiles::programText() const {
    QByteArray text;
    for (Field f : kFields) {
        if (f != kFields.front()) text += kLineBreak;
        text += m_window.field(f);
    }
    return text;
}

void ProgramFiles::saveProgram() {
    m_window.setText1(QByteArray());
    // Text1 takes the composed text before the dialog opens, so it still holds that text when the
    // dialog is cancelled.
    m_window.setText1(programText());
    m_dialog.Filter = QStringLiteral(
        "Tutti i file (*.*)|*.*|File di testo (*.txt)|*.txt|File Ortix (*.orx)|*.orx");
    m_dialog.FilterIndex = 3;
    if (!m_dialog.ShowSave()) return;
    m_module1.ProgramFileName = m_dialog.FileName;
    m_module1.SaveTextFile(m_module1.ProgramFileName);
}

void ProgramFiles::loadProgram() {
    m_dialog.Filter = QStringLiteral(
        "Tutti i file (*.*)|*.*| File di testo (*.txt)|*.txt| File Ortix (*.orx)|*.orx");
    m_dialog.FilterIndex = 3;
    if (!m_dialog.ShowOpen()) return;
    m_module1.ProgramFileName = m_dialog.FileName;
    // A failed read leaves the fields as they were, rather than splitting Text1 into them.
    if (m_module1.LoadTextFile(m_module1.ProgramFileName)) Caricaorx();
}

void ProgramFiles::showHelp() {
    const QString local = QStringLiteral("help.orx");
    const QString installed =
        !m_installedHelpFile.isEmpty() ? m_installedHelpFile : installedHelpBesideExecutable();
    // The working folder's file wins. The installed one is used only when it is a file and the
    // local one is not; otherwise the local name is passed, and the load fails with the usual open
    // error.
    const bool useInstalled = !QFileInfo(local).isFile() && QFileInfo(installed).isFile();
    m_module1.LoadTextFile(useInstalled ? installed : local, local);
}

QByteArrayList ProgramFiles::programLines(QByteArrayView text) {
    // The splitting is the same as in Caricaorx, but it works on a copy and never touches the
    // window.
    QByteArray clean = StringCleaner(text.toByteArray(), QByteArray(1, '\n'));
    QByteArrayList lines;
    qsizetype at = 0;
    for (int i = 0; i < 6; ++i) {
        qsizetype end = clean.indexOf('\r', at);
        if (end < 0) end = clean.size();
        lines.append(clean.sliced(at, end - at));
        // Because at is clamped to the length, the remaining lines are empty slices at the end
        // once the text runs out.
        at = qMin(end + 1, clean.size());
    }
    return lines;
}

void ProgramFiles::Caricaorx() {
    QByteArray text = m_window.text1();
    // Text1 is emptied so that the moved-out text is its only holder while StringCleaner works on
    // it. The cleaned text then goes back into Text1.
    m_window.setText1(QByteArray());
    text = StringCleaner(std::move(text), QByteArray(1, '\n'));  // in place: Text1 let go
    m_window.setText1(text);
    qsizetype at = 0;
    for (Field f : kFields) {
        m_window.setField(f, QByteArray());
        qsizetype end = text.indexOf('\r', at);
        if (end < 0) end = text.size();
        m_window.setField(f, QByteArrayView(text).sliced(at, end - at));
        // Clamping keeps each slice in range. For "a\rb" the fields get "a", then "b", then empty
        // text from position 3 onward.
        at = qMin(end + 1, text.size());
    }
}

}  // namespace ortix
