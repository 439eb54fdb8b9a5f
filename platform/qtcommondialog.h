// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/commondialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ortix {

// One entry of a filter list: the text the user sees and the name patterns it applies.
struct FileFilter {
    QString description;
    QStringList patterns;  // empty: every file
};

// Splits "description|pattern|description|pattern..." into its entries. Descriptions keep
// every blank; a pattern may list several names separated by ';'; "*.*" means every file.
QList<FileFilter> parseFilterList(const QString& filter);

// The shared dialog with Qt's own (non-native) file and colour dialogs, modal over `parent`.
// The filter list shows each description as written and filters by its pattern, even where
// the description names other patterns.
class QtCommonDialog final : public CommonDialog {
public:
    explicit QtCommonDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    // The window the dialogs open over; none: they open on their own.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    bool ShowOpen() override;
    bool ShowSave() override;
    bool ShowColor() override;

private:
    bool showFileDialog(bool save);

    QPointer<QWidget> m_parent;
};

}  // namespace ortix
