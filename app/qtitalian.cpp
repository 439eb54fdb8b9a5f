// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/qtitalian.h"

#include <QCoreApplication>
#include <QTranslator>

namespace ortix {

QTranslator* installQtItalian(QCoreApplication& app, const QString& folder) {
    // Parented to app so it lives as long as the application; when the file does not load or
    // installing fails, it is deleted at once and null is returned.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_it"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace ortix
