// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/qtcommondialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace ortix {

QList<FileFilter> parseFilterList(const QString& filter) {
    QList<FileFilter> entries;
    if (filter.isEmpty()) return entries;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FileFilter entry{parts[i], {}};
        if (i + 1 < parts.size()) {
            for (const QString& piece : parts[i + 1].split(u';')) {
                const QString pattern = piece.trimmed();
                if (pattern.isEmpty()) continue;
                if (pattern == u"*.*" || pattern == u"*") {
                    entry.patterns.clear();
                    break;
                }
                entry.patterns << pattern;
            }
        }
        entries << entry;
    }
    return entries;
}

namespace {

// The combo box in which the dialog lists `names`.
QComboBox* filterCombo(const QFileDialog& dialog, const QStringList& names) {
    const auto combos = dialog.findChildren<QComboBox*>();
    for (QComboBox* combo : combos) {
        if (combo->count() != names.size()) continue;
        bool same = true;
        for (int i = 0; i < combo->count() && same; ++i) same = combo->itemText(i) == names[i];
        if (same) return combo;
    }
    return nullptr;
}

}  // namespace

bool QtCommonDialog::ShowOpen() {
    return showFileDialog(false);
}

bool QtCommonDialog::ShowSave() {
    return showFileDialog(true);
}

bool QtCommonDialog::showFileDialog(bool save) {
    QFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The program asks its own question before it replaces a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!DialogTitle.isEmpty()) dialog.setWindowTitle(DialogTitle);

    // QFileDialog takes the name patterns of a filter from the text in its parentheses, and
    // in a save dialog it gives a typed name the extension of a newly chosen filter. So the
    // dialog is given neutral filters ("1 (*)", "2 (*)"...) whose texts are then replaced by
    // the descriptions, and after every choice the dialog's file-system model (reached
    // through an identity proxy) gets the patterns of the chosen entry.
    auto* proxy = new QIdentityProxyModel(&dialog);
    dialog.setProxyModel(proxy);
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());

    const QList<FileFilter> filters = parseFilterList(Filter);
    if (!filters.isEmpty()) {
        const int selected =
            FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex - 1 : 0;
        const auto apply = [files, filters](int index) {
            if (files && index >= 0 && index < filters.size())
                files->setNameFilters(filters[index].patterns);
        };
        QStringList neutral;
        for (int i = 0; i < filters.size(); ++i) neutral << QStringLiteral("%1 (*)").arg(i + 1);
        dialog.setNameFilters(neutral);
        dialog.selectNameFilter(neutral[selected]);
        if (QComboBox* combo = filterCombo(dialog, neutral)) {
            for (int i = 0; i < filters.size(); ++i) combo->setItemText(i, filters[i].description);
            // Connected after the dialog's own handler, so this runs after it.
            QObject::connect(combo, &QComboBox::activated, &dialog, apply);
        }
        apply(selected);
    }

    if (!FileName.isEmpty()) dialog.selectFile(FileName);

    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    FileName = chosen.first();
    return true;
}

bool QtCommonDialog::ShowColor() {
    QColorDialog dialog(Color, m_parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    Color = dialog.selectedColor();
    return true;
}

}  // namespace ortix
