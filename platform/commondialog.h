// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QString>

namespace ortix {

// The one dialog object behind every file dialog and the colour dialog (CMDialog1). Its
// settings are kept between uses. Filter is "description|pattern|description|pattern...";
// FilterIndex is 1-based. The production version shows Qt's dialogs; tests script answers.
class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    QString FileName;
    QString DialogTitle;
    QString Filter;
    int FilterIndex = 1;
    QColor Color{Qt::black};

    // Each returns true when the user confirms, after updating FileName (or Color); on
    // cancel nothing changes. File dialogs open on FileName and add no extension.
    virtual bool ShowOpen() = 0;
    virtual bool ShowSave() = 0;
    virtual bool ShowColor() = 0;
};

}  // namespace ortix
