// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/outputfile.h"

#include <QtTest>

using namespace ortix;

// File names as bytes: every byte string comes back unchanged from its QString, and what is
// valid UTF-8 reads as the text it spells.
class TestOutputFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");  // displayedFileName of the decoded name
        QTest::newRow("ASCII") << QByteArray("koch.orx") << QStringLiteral("koch.orx");
        QTest::newRow("UTF-8 letters")
            << QByteArray("\xc3\xa9t\xc3\xa9.orx") << QStringLiteral("\u00e9t\u00e9.orx");
        QTest::newRow("four-byte UTF-8")
            << QByteArray("\xf0\x9f\x8c\xbf.png") << QStringLiteral("\U0001F33F.png");
        QTest::newRow("ISO 8859-1 letters")
            << QByteArray("\xe9t\xe9.orx") << QStringLiteral("\uFFFDt\uFFFD.orx");
        QTest::newRow("a cut sequence")
            << QByteArray("o\xe2\x82.svg") << QStringLiteral("o\uFFFD\uFFFD.svg");
        QTest::newRow("an overlong slash")
            << QByteArray("a\xc0\xaf") << QStringLiteral("a\uFFFD\uFFFD");
        QTest::newRow("an encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("every high byte alone") << [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xFF; ++b) all += char(b);
            return all;
        }() << QString(0x80, QChar::ReplacementCharacter);
    }
    void namesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = fileNameFromBytes(bytes);
        QCOMPARE(fileNameBytes(name), bytes);
        QCOMPARE(displayedFileName(name), shown);
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_outputfile.moc"
