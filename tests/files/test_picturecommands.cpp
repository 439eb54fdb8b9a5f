// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/files/picturefixture.h"
#include "tests/support/specialfiles.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ortix;
using namespace ortix::test;

// SavePic, LoadTexture and BackColor on the canvas through the scripted dialog, and the picture
// files they read and write.
class TestPictureCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Writes the pattern as a bitmap into memory, checks the header fields one by one, then reads
    // it back. writeBmp's result tests false when writing succeeds, so the negation asserts
    // success.
    void bitmapHeader() {
        const QImage image = pattern(kArea);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(!writeBmp(buffer, image));
        // Each row of 24-bit pixels is padded to a multiple of 4 bytes. For example, a width of 3
        // gives 9 bytes, and (9 + 3) / 4 * 4 = 12.
        const int stride = (kArea.width() * 3 + 3) / 4 * 4;
        // 54 bytes is the 14-byte file header plus the 40-byte info header. With no palette, the
        // rest is exactly stride times height.
        QCOMPARE(bytes.size(), 54 + stride * kArea.height());
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        // In the BMP header, offset 2 holds the whole file size, 18 and 22 the width and height,
        // 28 the bits per pixel and 30 the compression, where 0 means none.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(bytes.size()));
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 18), kArea.width());
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 22), kArea.height());
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 30), quint32(0));
        // Rows run bottom-up, pixels blue, green, red.
        const int bottomLeft = 54;
        // Because rows are stored bottom-up, the first pixel after the header is column 0 of the
        // last image row.
        const QRgb expected = image.pixel(0, kArea.height() - 1);
        QCOMPARE(quint8(bytes[bottomLeft]), quint8(qBlue(expected)));
        QCOMPARE(quint8(bytes[bottomLeft + 1]), quint8(qGreen(expected)));
        QCOMPARE(quint8(bytes[bottomLeft + 2]), quint8(qRed(expected)));
        // The buffer is reopened for reading so the same bytes go through readPicture. It returns
        // a variant that holds a QImage on success, and the result is converted to RGB32 before
        // comparing because the decoded format may differ.
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        auto read = readPicture(buffer);
        QVERIFY(std::holds_alternative<QImage>(read));
        QCOMPARE(std::get<QImage>(read).convertToFormat(QImage::Format_RGB32), image);
    }

    // SavePic copies the drawing into the canvas's background picture, so a later Clear brings
    // back that drawing instead of a blank area.
    void savePicThenClearKeepsDrawing() {
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        // The dialog's answer is scripted before the command runs, since savePicture shows the
        // dialog and takes whatever answer is queued.
        p.dialog.confirmFile(dir.filePath("disegno.bmp"));
        p.pictures.savePicture();
        QCOMPARE(p.image(), drawn);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
        QVERIFY(p.canvas().backgroundPicture().has_value());
        // The next drawing goes over it.
        p.core.draw("--F");
        QVERIFY(p.image() != drawn);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
    }

    // A cancelled save dialog must leave the path, the folder and the message list as they were,
    // while the background copy is still made.
    void savePicCancelledWritesNothing() {
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        // Preset values, so the test can see whether a cancelled dialog overwrites them.
        p.module1.ProgramFileName = QStringLiteral("/earlier/file.orx");
        p.dialog.FileName = dir.filePath("earlier.bmp");
        p.dialog.cancel();
        p.pictures.savePicture();
        QCOMPARE(p.dialog.shown.size(), 1);
        // NoDotAndDotDot drops "." and ".."; an empty list means nothing at all was created,
        // neither a file nor a folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(p.module1.ProgramFileName, QStringLiteral("/earlier/file.orx"));
        QVERIFY(p.messages.shown.isEmpty());
        // The copy was made before the dialog: a clear still shows the drawing.
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
    }

    // The saved file covers only the drawing area, matching the canvas image pixel for pixel. The
    // assertion at (300, 0) expects red from the fixture's drawing there.
    void savePicWritesDrawingAreaWithoutSprite() {
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QString path = dir.filePath("disegno.bmp");
        p.dialog.confirmFile(path);
        p.pictures.savePicture();
        // A successful save records the chosen path in ProgramFileName.
        QCOMPARE(p.module1.ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), kArea);
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), p.image());
        QCOMPARE(saved.pixelColor(300, 0), kRed);
    }

    // An existing file is overwritten without asking. The name is kept exactly as given, so no
    // ".bmp" is appended and ".jpg" stays, and the contents are a bitmap whatever the extension.
    void savePicReplacesWithoutQuestion_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("existing bitmap") << "disegno.bmp";
        QTest::newRow("no extension added") << "disegno";
        QTest::newRow("other extension kept") << "disegno.jpg";
    }
    void savePicReplacesWithoutQuestion() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(writeBytes(path, "an older file"));
        Pictures p;
        p.drawSomething();
        p.dialog.confirmFile(path);
        p.pictures.savePicture();
        QVERIFY(p.messages.shown.isEmpty());
        // Exactly one file is left in the folder, so no temporary or backup file remains beside
        // it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), p.image());
    }

    // Three ways the write can fail: the parent folder is missing, a folder already holds the
    // name, or the file size limit is exceeded.
    void savePicWriteFailure_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("disk full") << "full";
    }
    void savePicWriteFailure() {
        QFETCH(QString, where);
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        QString path = dir.filePath("disegno.bmp");
        if (where == u"missing") path = dir.filePath("nowhere/disegno.bmp");
        if (where == u"folder") {
            // A directory named like the target makes opening it as a file fail.
            QVERIFY(QDir(dir.path()).mkdir("disegno.bmp"));
        }
        p.dialog.confirmFile(path);
        {
            // The braces end the optional limit's lifetime right after the save call, so it covers
            // only savePicture and not the checks or the retry.
            std::optional<FileSizeLimit> limit;
            if (where == u"full") limit.emplace(4096);
            p.pictures.savePicture();
        }
        // The path is recorded even when the write fails.
        QCOMPARE(p.module1.ProgramFileName, path);
        // Exactly one warning is shown, with an Ok button only, whose text comes from
        // saveFailureText for the chosen path.
        QCOMPARE(p.messages.shown.size(), 1);
        const Message& m = p.messages.shown.first();
        QCOMPARE(m.text, PictureCommands::saveFailureText(path));
        QVERIFY(m.text.contains(u"salvare l'immagine"));
        QCOMPARE(m.icon, MessageIcon::Warning);
        QCOMPARE(m.buttons, MessageButtons::Ok);
        // Nothing is left behind. entryList with Files ignores the directory of the "folder" row,
        // so that row also expects an empty list.
        QVERIFY(!QFileInfo(path).isFile());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        // The drawing is already the background picture, and the program goes on.
        QCOMPARE(*p.canvas().backgroundPicture(), drawn);
        // A retry to a good path succeeds, and the message count stays at 1, so no new warning
        // appears.
        const QString retry = dir.filePath("retry.bmp");
        p.dialog.confirmFile(retry);
        p.pictures.savePicture();
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(QImage(retry, "BMP").convertToFormat(QImage::Format_RGB32), drawn);
    }

    // SavePic to what is not a regular file writes it directly and leaves it what it was: a
    // FIFO's reader gets the bitmap, a full device refuses it (the message).
    void savePicToSpecialFile_data() {
        // The fails column tells which rows expect the failure message. Only the full device
        // refuses the write.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fails");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("symbolic link to a FIFO") << "link to fifo" << false;
        QTest::newRow("null device") << "null" << false;
        QTest::newRow("full device") << "full" << true;
    }
    void savePicToSpecialFile() {
        QFETCH(QString, kind);
        QFETCH(bool, fails);
        // QVERIFY2 fails the row instead of skipping it when the test is not run as root.
        QVERIFY2(geteuid() == 0, "making device nodes needs root");
        QTemporaryDir dir;
        const QString path = dir.filePath("disegno.bmp");
        QVERIFY(test::makeSpecialFile(kind, path));
        // The folder's entries and the file type are taken before saving, to prove afterwards that
        // the special file was written in place and not replaced.
        const QStringList entries = test::everyEntry(dir.path());
        const mode_t type = test::typeOf(path);
        Pictures p;
        p.drawSomething();
        p.dialog.confirmFile(path);
        std::optional<test::FifoReader> reader;
        // Opening a FIFO for writing blocks until a reader has it open, so the reader must exist
        // before savePicture. The endsWith check covers both the FIFO and the link to one.
        if (kind.endsWith(u"fifo")) reader.emplace(path);

        p.pictures.savePicture();

        QCOMPARE(p.messages.shown.size(), fails ? 1 : 0);
        if (fails) QCOMPARE(p.messages.shown.first().text, PictureCommands::saveFailureText(path));
        if (reader) {
            QImage got;
            QVERIFY(got.loadFromData(reader->bytes(), "BMP"));
            QCOMPARE(got.convertToFormat(QImage::Format_RGB32), p.image());
        }
        // The same file type and the same set of entries show that the save neither replaced nor
        // added anything.
        QCOMPARE(test::typeOf(path), type);
        QCOMPARE(test::everyEntry(dir.path()), entries);
    }

    // A picture saved over another file keeps that file's owner and mode.
    void savePicKeepsOwnerAndMode_data() { test::ownerAndModeRows(); }
    // Each row gives an owner id, used for both the user and the group, and a mode that giveFile
    // applies to an existing file before the save.
    void savePicKeepsOwnerAndMode() {
        QFETCH(uint, owner);
        QFETCH(uint, mode);
        QVERIFY2(geteuid() == 0, "giving a file to another user needs root");
        QTemporaryDir dir;
        const QString path = dir.filePath("disegno.bmp");
        QVERIFY(test::giveFile(path, "an older file", owner, mode));
        Pictures p;
        p.drawSomething();
        p.dialog.confirmFile(path);
        p.pictures.savePicture();
        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), p.image());
        const struct stat info = test::statOf(path);
        QCOMPARE(uint(info.st_uid), owner);
        QCOMPARE(uint(info.st_gid), owner);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits of st_mode.
        QCOMPARE(uint(info.st_mode & 07777), mode);
    }

    // Each row runs a sequence of commands and checks the settings of the last dialog shown. The
    // title, file name and filter index carry over between commands, as the rows after the first
    // ones show.
    void dialogSettings_data() {
        QTest::addColumn<Commands>("commands");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QColor>("color");
        const QColor black(Qt::black);
        QTest::newRow("SavePic") << Commands{"SavePic"} << int(Kind::Save) << kTitle << kSaveFilter
                                 << 1 << "" << black;
        QTest::newRow("SavePic empties a file name")
            << Commands{"name", "SavePic"} << int(Kind::Save) << kTitle << kSaveFilter << 1 << ""
            << black;
        QTest::newRow("LoadTexture at first")
            << Commands{"name", "LoadTexture"} << int(Kind::Open) << "" << kTextureFilter << 3
            << "/earlier/name.orx" << black;
        QTest::newRow("LoadTexture after SavePic keeps its title")
            << Commands{"SavePic", "LoadTexture"} << int(Kind::Open) << kTitle << kTextureFilter
            << 3 << "/chosen/SavePic" << black;
        // SavePic after LoadTexture keeps LoadTexture's filter index of 3 but empties the file
        // name.
        QTest::newRow("SavePic after LoadTexture")
            << Commands{"LoadTexture", "SavePic"} << int(Kind::Save) << kTitle << kSaveFilter << 3
            << "" << black;
        QTest::newRow("BackColor at first") << Commands{"BackColor"} << int(Kind::Color) << ""
                                            << "" << 1 << "" << black;
        // The second BackColor opens on the colour (1, 2, 3) confirmed by the first.
        QTest::newRow("BackColor opens on the last colour")
            << Commands{"BackColor", "BackColor"} << int(Kind::Color) << ""
            << "" << 1 << "" << QColor(1, 2, 3);
    }
    void dialogSettings() {
        QFETCH(Commands, commands);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(QString, fileName);
        QFETCH(QColor, color);
        QTemporaryDir dir;
        Pictures p;
        // The "name" command sets the dialog's FileName directly, as an earlier dialog would have
        // left it.
        for (const QString& command : commands) {
            if (command == u"name") {
                p.dialog.FileName = QStringLiteral("/earlier/name.orx");
            } else if (command == u"SavePic") {
                p.dialog.confirmFile(QStringLiteral("/chosen/SavePic"));
                p.pictures.savePicture();
            } else if (command == u"LoadTexture") {
                p.dialog.confirmFile(QStringLiteral("/chosen/LoadTexture"));
                p.pictures.loadTexture();
            } else if (command == u"BackColor") {
                p.dialog.confirmColor(QColor(1, 2, 3));
                p.pictures.chooseBackColor();
            }
        }
        // shown records every dialog shown; only the last one is checked.
        QVERIFY(!p.dialog.shown.isEmpty());
        const Shown& shown = p.dialog.shown.last();
        QCOMPARE(int(shown.kind), kind);
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.filter, filter);
        QCOMPARE(shown.filterIndex, filterIndex);
        QCOMPARE(shown.fileName, fileName);
        QCOMPARE(shown.color, color);
    }

    // The rows cover textures smaller than, larger than, wider than and equal to the drawing area,
    // and formats that do not match their extension or have none.
    void loadTexture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller bitmap") << "texture.bmp" << QByteArray("BMP") << QSize(100, 50);
        QTest::newRow("larger bitmap, clipped")
            << "grande.bmp" << QByteArray("BMP") << QSize(800, 600);
        QTest::newRow("wider only") << "largo.bmp" << QByteArray("BMP") << QSize(1000, 20);
        QTest::newRow("exactly the drawing area") << "area.bmp" << QByteArray("BMP") << kArea;
        QTest::newRow("JPEG named .jpg") << "foto.jpg" << QByteArray("JPEG") << QSize(200, 120);
        QTest::newRow("PNG named .bmp") << "finto.bmp" << QByteArray("PNG") << QSize(64, 64);
        QTest::newRow("JPEG named .bmap") << "foto.bmap" << QByteArray("JPEG") << QSize(90, 300);
        QTest::newRow("PNG without extension") << "texture" << QByteArray("PNG") << QSize(30, 40);
    }
    void loadTexture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(writePicture(path, pattern(size), format.constData()));
        // The expected pixels come from a reader that detects the format from the content, since
        // names like finto.bmp hold a PNG.
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        const QImage decoded = reader.read();
        QVERIFY(!decoded.isNull());

        Pictures p;
        p.drawSomething();
        p.dialog.confirmFile(path);
        p.pictures.loadTexture();
        QCOMPARE(p.module1.ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        QVERIFY(p.repaints > 0);
        // composite puts the decoded picture over white. The corner check shows that a narrower
        // texture leaves the right edge white.
        const QImage expected = composite(decoded, Qt::white);
        QCOMPARE(p.image(), expected);
        if (size.width() < kArea.width())
            QCOMPARE(p.image().pixelColor(kArea.width() - 1, 0), QColor(Qt::white));
        // Clear and Run keep the texture under each new drawing.
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
        p.core.window.setField(Field::Axiom, "F");
        QVERIFY(!p.core.lsystem.run());
        QVERIFY(p.image() != expected);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
    }

    // Qt reads a name ending in "@2x".."@9x" as a picture for a denser screen; here every
    // picture is drawn pixel for pixel, after every Clear and in SavePic's file too.
    void loadTextureNamedForScale_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("@2x PNG") << "texture@2x.png" << QByteArray("PNG");
        QTest::newRow("@9x bitmap") << "texture@9x.bmp" << QByteArray("BMP");
        QTest::newRow("@4x without extension") << "texture@4x" << QByteArray("PNG");
    }
    // A 300 x 200 picture with a scale suffix in its name must match the unscaled composite on
    // load, after Clear and in the saved bitmap.
    void loadTextureNamedForScale() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QImage picture = pattern(QSize(300, 200));
        QVERIFY(writePicture(path, picture, format.constData()));
        const QImage expected = composite(picture, Qt::white);

        Pictures p;
        p.dialog.confirmFile(path);
        p.pictures.loadTexture();
        QCOMPARE(p.image(), expected);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
        const QString saved = dir.filePath("salvata.bmp");
        p.dialog.confirmFile(saved);
        p.pictures.savePicture();
        QImage file(saved, "BMP");
        QCOMPARE(file.convertToFormat(QImage::Format_RGB32), expected);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
    }

    // A small texture is composited over the chosen background colour rather than white.
    void loadTextureOnBackgroundColour() {
        QTemporaryDir dir;
        const QString path = dir.filePath("piccola.png");
        QVERIFY(writePicture(path, pattern(QSize(20, 10)), "PNG"));
        Pictures p;
        p.dialog.confirmColor(QColor(0, 128, 0));
        p.pictures.chooseBackColor();
        p.dialog.confirmFile(path);
        p.pictures.loadTexture();
        QCOMPARE(p.image(), composite(pattern(QSize(20, 10)), QColor(0, 128, 0)));
    }

    // Each row holds something that is not a readable picture. Loading it must change nothing and
    // show no message.
    void loadTextureNotPicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pattern(QSize(40, 40)).save(&buffer, "PNG");
        QTest::newRow("text named .bmp") << "testo.bmp" << QByteArray("Non sono un'immagine.\r\n");
        QTest::newRow("program file") << "prova.orx" << QByteArray("90\n\r10\n\rF\n\r\n\r\n\r\r\n");
        QTest::newRow("empty file") << "vuoto.jpg" << QByteArray();
        QTest::newRow("PNG cut after its signature") << "rotto.png" << png.left(20);
        QTest::newRow("PNG cut in its image data") << "tagliato.png" << png.left(png.size() / 2);
        QByteArray bitmap;
        QBuffer bitmapBuffer(&bitmap);
        bitmapBuffer.open(QIODevice::WriteOnly);
        pattern(QSize(40, 40)).save(&bitmapBuffer, "BMP");
        QTest::newRow("bitmap cut short") << "tagliato.bmp" << bitmap.left(bitmap.size() - 500);
        QByteArray lyingOffset = bitmap;
        // Bytes 10 to 13 of a bitmap give the offset of its pixel data. Here they are made to
        // point 100 bytes past the end of the file.
        qToLittleEndian<quint32>(quint32(bitmap.size() + 100), lyingOffset.data() + 10);
        QTest::newRow("bitmap whose pixels start past its end") << "bugiardo.bmp" << lyingOffset;
        // Both would need more memory than Qt's image readers allow; the bitmap besides holds
        // 1 KB of its 9000 x 9000 pixels, which is refused before the limit is reached.
        QTest::newRow("bitmap beyond the allocation limit")
            << "enorme.bmp" << hugeBitmapHeader(9000, 9000);
        QTest::newRow("PNG beyond the allocation limit") << "enorme.png" << hugePng(9000, 9000);
        QTest::newRow("missing file") << "manca.bmp" << QByteArray("<none>");
        QTest::newRow("folder") << "cartella.bmp" << QByteArray("<folder>");
    }
    void loadTextureNotPicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // Qt's PNG reader prints this warning when refusing the image. ignoreMessage keeps it from
        // the test output and fails the test if the warning never comes.
        if (name == u"enorme.png")
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("exceeds the current allocation limit"));
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content == "<folder>")
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (content != "<none>")
            QVERIFY(writeBytes(path, content));

        // A first texture and a drawing are set up, so the failed load can be seen to keep both.
        Pictures p;
        const QString before = dir.filePath("prima.png");
        QVERIFY(writePicture(before, pattern(QSize(50, 50)), "PNG"));
        p.dialog.confirmFile(before);
        p.pictures.loadTexture();
        p.drawSomething();
        const QImage drawn = p.image();
        const QImage texture = *p.canvas().backgroundPicture();

        p.dialog.confirmFile(path);
        p.pictures.loadTexture();
        // The path is recorded even though the load is refused, while the image and the background
        // picture stay the same.
        QCOMPARE(p.module1.ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(p.image(), drawn);
        QVERIFY(p.canvas().backgroundPicture().has_value());
        QCOMPARE(*p.canvas().backgroundPicture(), texture);
    }

    // A cancelled load leaves no background picture and keeps the earlier path.
    void loadTextureCancelled() {
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        p.module1.ProgramFileName = QStringLiteral("/earlier/file.orx");
        p.dialog.cancel();
        p.pictures.loadTexture();
        QCOMPARE(p.image(), drawn);
        QVERIFY(!p.canvas().backgroundPicture());
        QCOMPARE(p.module1.ProgramFileName, QStringLiteral("/earlier/file.orx"));
    }

    // A background colour replaces the loaded texture, fills the area, survives Clear and leaves
    // the recorded path as the texture's.
    void backColorAfterTexture() {
        QTemporaryDir dir;
        const QString path = dir.filePath("texture.png");
        QVERIFY(writePicture(path, pattern(QSize(300, 200)), "PNG"));
        Pictures p;
        p.dialog.confirmFile(path);
        p.pictures.loadTexture();
        p.drawSomething();
        // Resetting the counter shows that BackColor itself triggers a repaint.
        p.repaints = 0;

        const QColor chosen(200, 30, 90);
        p.dialog.confirmColor(chosen);
        p.pictures.chooseBackColor();
        // The dialog opens on black, the colour last confirmed, not on anything taken from the
        // texture.
        QCOMPARE(p.dialog.shown.last().color, QColor(Qt::black));
        QVERIFY(!p.canvas().backgroundPicture());
        QCOMPARE(p.canvas().backgroundColor(), chosen);
        QImage plain(kArea, QImage::Format_RGB32);
        plain.fill(chosen);
        QCOMPARE(p.image(), plain);
        QVERIFY(p.repaints > 0);
        QCOMPARE(p.module1.ProgramFileName, path);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), plain);
        // The paper colour the pen is compared with stays white.
        QCOMPARE(p.core.lsystem.turtle.PaperColor, QColor(255, 255, 255));
    }

    // A cancelled colour dialog keeps the drawing, the texture and white as the background colour,
    // and does not store a colour in the dialog.
    void backColorCancelled() {
        QTemporaryDir dir;
        const QString path = dir.filePath("texture.png");
        QVERIFY(writePicture(path, pattern(QSize(300, 200)), "PNG"));
        Pictures p;
        p.dialog.confirmFile(path);
        p.pictures.loadTexture();
        p.drawSomething();
        const QImage drawn = p.image();
        const QImage texture = *p.canvas().backgroundPicture();
        p.dialog.cancel();
        p.pictures.chooseBackColor();
        QCOMPARE(p.image(), drawn);
        QCOMPARE(*p.canvas().backgroundPicture(), texture);
        QCOMPARE(p.canvas().backgroundColor(), QColor(Qt::white));
        QCOMPARE(p.dialog.Color, QColor(Qt::black));
    }

    // Qt's colour dialog opens on the dialog's colour: black, then the last one chosen.
    void backColorQtDialog() {
        // This test uses the real Qt dialog. chooseBackColor blocks while the dialog runs, so a
        // timer answers it.
        Core core;
        QtCommonDialog dialog;
        RecordingMessageBoxes messages;
        Module1 module1(core.window, messages);
        PictureCommands pictures(core.canvas, dialog, module1, messages);

        QList<QColor> opened;
        QList<bool> accept{true, false};
        QTimer answer;
        answer.setInterval(10);
        // Every 10 ms the timer looks for a visible modal colour dialog, records the colour it
        // opened on, then accepts the first dialog with a new colour and rejects the second. The
        // size check stops it after two answers.
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || opened.size() >= accept.size()) return;
            opened << d->currentColor();
            if (accept[opened.size() - 1]) {
                d->setCurrentColor(QColor(10, 120, 230));
                d->accept();
            } else {
                d->setCurrentColor(QColor(1, 1, 1));
                d->reject();
            }
        });
        answer.start();
        pictures.chooseBackColor();
        QCOMPARE(core.canvas.backgroundColor(), QColor(10, 120, 230));
        pictures.chooseBackColor();
        answer.stop();
        // The second dialog opened on the first accepted colour. The rejected colour (1, 1, 1)
        // reached neither the dialog nor the canvas.
        QCOMPARE(opened, (QList<QColor>{Qt::black, QColor(10, 120, 230)}));
        QCOMPARE(dialog.Color, QColor(10, 120, 230));
        QCOMPARE(core.canvas.backgroundColor(), QColor(10, 120, 230));
    }
};

// QTEST_MAIN sets up a full application object, which the real colour dialog needs.
QTEST_MAIN(TestPictureCommands)
#include "test_picturecommands.moc"
