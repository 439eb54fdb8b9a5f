// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"
#include "tests/files/picturefixture.h"

#include <QtTest>

using namespace ortix;
using namespace ortix::test;

// The picture commands chosen from the window's menus.
class TestMenus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row's name is also the action string that picks a branch below and decides the expected
    // file name.
    void windowMenus_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("SavePic") << "SavePic";
        QTest::newRow("LoadTexture") << "LoadTexture";
        QTest::newRow("BackColor") << "BackColor";
    }
    void windowMenus() {
        QFETCH(QString, action);
        QTemporaryDir dir;
        ScriptedDialog dialog;
        RecordingMessageBoxes messages;
        // The scripted dialog and the recording message boxes let the test answer each dialog and
        // see each message without a user.
        Ortix w(dialog, messages);
        w.Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Text2->setText("90");
        w.Text3->setText("100");
        w.Text4->setText("F+F+F");
        w.Run->trigger();
        // QTRY_VERIFY polls until the pass has ended, so the canvas is read only once the drawing
        // is whole.
        QTRY_VERIFY(!w.lsystem().passUnderWay());
        // Both sides are converted to RGB32 so that the comparisons check pixels and not a
        // difference of format.
        const QImage drawn = w.canvas().image().convertToFormat(QImage::Format_RGB32);
        const QString path = dir.filePath("immagine.bmp");
        QImage expected;
        if (action == u"SavePic") {
            dialog.confirmFile(path);
            w.SavePic->trigger();
            expected = drawn;
            // What the view shows has the sprite; the file has only the drawing.
            const QImage shown = w.Pict->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The crop skips the view's border of Canvas::kBorder pixels so that it lines up with
            // the canvas image.
            const QImage inner = shown.copy(QRect(QPoint(Canvas::kBorder, Canvas::kBorder), kArea));
            QVERIFY(inner != drawn);
            QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), drawn);
        } else if (action == u"LoadTexture") {
            QVERIFY(writePicture(path, pattern(QSize(100, 100)), "BMP"));
            dialog.confirmFile(path);
            w.LoadTexture->trigger();
            expected = composite(pattern(QSize(100, 100)), Qt::white);
        } else {
            dialog.confirmColor(QColor(0, 0, 200));
            w.BackColor->trigger();
            expected = QImage(kArea, QImage::Format_RGB32);
            expected.fill(QColor(0, 0, 200));
        }
        // Each action opens exactly one dialog and no message box.
        QCOMPARE(dialog.shown.size(), 1);
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(w.canvas().image().convertToFormat(QImage::Format_RGB32), expected);
        // The file commands record the confirmed path as the program file name, while BackColor
        // leaves it empty.
        QCOMPARE(w.module1().ProgramFileName, action == u"BackColor" ? QString() : path);
        const QImage shown = w.Pict->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The pixel five in from the border of the grabbed view must match the canvas, so the view
        // shows each command's result.
        QCOMPARE(shown.pixelColor(Canvas::kBorder + 5, Canvas::kBorder + 5),
                 expected.pixelColor(5, 5));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ortix"));
    }
};

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
