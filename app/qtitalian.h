// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace ortix {

// Gives Qt's own texts (the buttons and labels of its file, colour and message dialogs) in
// Italian, whatever the desktop's language, from Qt's translation file "qtbase_it.qm" in
// `folder`. The program's own texts are never translated. Returns the installed translator,
// owned by `app`, or null when the file is missing or unreadable: Qt's texts then stay as
// they were.
QTranslator* installQtItalian(QCoreApplication& app, const QString& folder = QLibraryInfo::path(
                                                         QLibraryInfo::TranslationsPath));

}  // namespace ortix
