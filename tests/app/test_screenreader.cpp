// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program read from outside, as a screen reader reads it: through the desktop's
// accessibility bus, with a pyatspi client, after a Run and after LoadProg, and its menus.

#include "tests/support/xsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using ortix::test::OrtixProgram;
using ortix::test::XSession;

namespace {

const int kFileMenuX = 80;

const QStringList kNames{QStringLiteral("Stringa di Lsystem"), QStringLiteral("Immetti alfa"),
                         QStringLiteral("Immetti base"),       QStringLiteral("Immetti assioma"),
                         QStringLiteral("Immetti regola1"),    QStringLiteral("Immetti regola2"),
                         QStringLiteral("Immetti regola3")};

// How the client finds and reads the controls: by their whole name, reading their text; by
// their whole name, reading their key bindings; by the start of their name, reading their
// whole name and text.
enum class Reading { Text, Keys, NamePrefix };

// The role and text of each named control (or as `reading` says), read by the pyatspi client;
// empty on failure.
QJsonObject readControls(const XSession& x, qint64 pid, const QStringList& names = kNames,
                         Reading reading = Reading::Text) {
    QProcess client;
    client.setProcessEnvironment(x.environment());
    QStringList arguments{QStringLiteral(ORTIX_SOURCE_DIR "/tests/app/atspi_controls.py")};
    if (reading == Reading::Keys) arguments << QStringLiteral("--keys");
    if (reading == Reading::NamePrefix) arguments << QStringLiteral("--prefix");
    client.start(QStringLiteral("/usr/bin/python3"), arguments << QString::number(pid) << names);
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished();
        return {};
    }
    if (client.exitCode() != 0) {
        qWarning("atspi client: %s", client.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(client.readAllStandardOutput()).object();
}

// Waits until every named control reads as `texts` says (in the order of kNames).
bool readsAs(const XSession& x, qint64 pid, const QStringList& texts, QJsonObject* seen) {
    return XSession::waitFor(
        [&] {
            *seen = readControls(x, pid);
            for (qsizetype i = 0; i < kNames.size(); ++i) {
                const QJsonObject control = seen->value(kNames[i]).toObject();
                if (control.value(QStringLiteral("text")).toString() != texts[i]) return false;
            }
            return true;
        },
        30000);
}

}  // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!XSession::display().isEmpty(), "no X server (ORTIX_TEST_DISPLAY is not set)");
        QVERIFY2(
            qEnvironmentVariable("ORTIX_TEST_ACCESSIBILITY_BUS") == QLatin1String("1") &&
                !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
            "no session bus with the accessibility bus (scripts/with-services.sh starts them)");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void fieldsAndText1AfterRunAndLoadProgAndTheMenus() {
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(QStringLiteral("letto.orx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("45\n\r20\n\rF\n\rF-F\n\r\n\r[+F]\r\n");
        file.close();

        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        QVERIFY(ortix.start());
        const qint64 pid = ortix.process().processId();

        ortix.typeInto(700, 163, QStringLiteral("90"));
        ortix.typeInto(700, 227, QStringLiteral("10"));
        ortix.typeInto(700, 291, QStringLiteral("FA"));
        ortix.typeInto(700, 355, QStringLiteral("A+F"));
        QVERIFY(ortix.choose(30, 1));  // Opzioni, Run
        QJsonObject seen;
        QVERIFY2(readsAs(x, pid, {"FA+F", "90", "10", "FA", "A+F", "", ""}, &seen),
                 QJsonDocument(seen).toJson().constData());
        for (const QString& name : kNames) {
            const QString role =
                seen.value(name).toObject().value(QStringLiteral("role")).toString();
            QVERIFY2(role == QLatin1String("text") || role == QLatin1String("entry"),
                     qPrintable(name + QLatin1String(": ") + role));
        }

        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("letto.orx")));
        QVERIFY2(readsAs(x, pid, {"45\r20\rF\rF-F\r\r[+F]\r", "45", "20", "F", "F-F", "", "[+F]"},
                         &seen),
                 QJsonDocument(seen).toJson().constData());

        // Every menu item, by its plain caption, with its shortcut, or its access key where
        // it has none.
        const QList<QPair<QString, QString>> items{{"Run", "F5"},          {"Clear", "Ctrl+L"},
                                                   {"New", "Ctrl+N"},      {"End", "Ctrl+Q"},
                                                   {"SaveProg", "Ctrl+S"}, {"SavePic", "Alt+P"},
                                                   {"LoadProg", "Ctrl+O"}, {"PrintPic", "Ctrl+P"},
                                                   {"PrintProg", "Alt+g"}, {"LoadTexture", "Alt+T"},
                                                   {"BackColor", "Alt+B"}, {"Help", "F1"}};
        QStringList names;
        for (const auto& item : items) names << item.first;
        const QJsonObject menus = readControls(x, pid, names, Reading::Keys);
        for (const auto& [name, key] : items) {
            const QJsonObject item = menus.value(name).toObject();
            QVERIFY2(item.value(QStringLiteral("role")).toString() == QLatin1String("menu item"),
                     qPrintable(name + QJsonDocument(menus).toJson()));
            QVERIFY2(item.value(QStringLiteral("keys")).toArray().contains(key),
                     qPrintable(name + QJsonDocument(menus).toJson()));
        }
    }

    // The view window opens from its shortcut, a screen reader finds it by its name, and its
    // keys zoom and fit again.
    void viewFoundByNameAndKeysWork() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE));
        QVERIFY(ortix.start());
        const qint64 pid = ortix.process().processId();
        ortix.typeInto(700, 163, QStringLiteral("60"));
        ortix.typeInto(700, 227, QStringLiteral("40"));
        ortix.typeInto(700, 291, QStringLiteral("F++F++F"));
        QVERIFY(ortix.choose(30, 1));  // Opzioni, Run
        ortix.click(300, 32);          // Text1 has the focus, as after every command
        x.keys({QStringLiteral("ctrl+shift+v")});

        QString view;
        QVERIFY(XSession::waitFor([&] {
            const QStringList found =
                ortix.windows(QStringLiteral("Ortix - Vista: generazione [0-9]+"));
            if (!found.isEmpty()) view = found.constFirst();
            return !view.isEmpty();
        }));
        QJsonObject seen;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         seen = readControls(x, pid, {QStringLiteral("Vista del disegno")});
                         return seen.value(QStringLiteral("Vista del disegno")).isObject();
                     },
                     30000),
                 QJsonDocument(seen).toJson().constData());

        // The fitted drawing: black lines on white.
        QImage fitted;
        QVERIFY(XSession::waitFor([&] {
            fitted = x.grab(view);
            for (int y = 0; y < fitted.height(); ++y)
                for (int xx = 0; xx < fitted.width(); ++xx)
                    if (fitted.pixel(xx, y) == qRgb(0, 0, 0)) return true;
            return false;
        }));
        QVERIFY(XSession::waitFor([&] {
            return x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() ==
                   view.toLatin1();
        }));
        x.keys({QStringLiteral("plus"), QStringLiteral("plus")});
        QVERIFY(XSession::waitFor([&] { return x.grab(view) != fitted; }));
        x.keys({QStringLiteral("0")});
        QVERIFY(XSession::waitFor([&] { return x.grab(view) == fitted; }));

        // The status line is read, and follows the generation shown.
        const auto statusRead = [&](const QString& start) {
            return XSession::waitFor(
                [&] {
                    seen =
                        readControls(x, pid, {QStringLiteral("Generazione ")}, Reading::NamePrefix);
                    return seen.value(QStringLiteral("Generazione "))
                        .toObject()
                        .value(QStringLiteral("name"))
                        .toString()
                        .startsWith(start);
                },
                30000);
        };
        QVERIFY2(statusRead(QStringLiteral("Generazione 1 · zoom 100%")),
                 QJsonDocument(seen).toJson().constData());
        x.keys({QStringLiteral("bracketright")});
        QVERIFY2(statusRead(QStringLiteral("Generazione 2 · zoom 100%")),
                 QJsonDocument(seen).toJson().constData());
        QCOMPARE(seen.value(QStringLiteral("Generazione "))
                     .toObject()
                     .value(QStringLiteral("role"))
                     .toString(),
                 QStringLiteral("label"));
    }
};

QTEST_MAIN(TestScreenReader)
#include "test_screenreader.moc"
