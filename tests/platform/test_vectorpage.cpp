// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The base of the vector outputs with a format of its own that spells what it is handed: the
// pictures a painter draws, as pixmaps or as images, and the elements of every path.
#include "platform/vectorpage.h"

#include <QBuffer>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

using namespace ortix;

namespace {

// A format that writes only what the base asks of every format.
class SpellingEngine final : public VectorEngine {
public:
    // Hands the device to the base with an empty second argument. begin accepts any paint device
    // and prepares nothing, so every entry in spelt comes from the base calling the overrides
    // below.
    explicit SpellingEngine(QIODevice& device) : VectorEngine(device, {}) {}
    bool begin(QPaintDevice*) override { return true; }
    // Calls the base's endLines before reporting success, so whatever the base finishes there
    // reaches spelt before the test reads it once the painter's scope closes.
    bool end() override {
        endLines();
        return true;
    }
    // Reports QPaintEngine::User, the type of no built-in engine.
    Type type() const override { return User; }

    // One entry per call from the base, in call order. The test compares the whole list, so an
    // extra call or a missing one fails the row.
    QStringList spelt;

private:
    // QString::arg(double) writes the shortest form: QPointF(2, 3) gives "2 3" and 2.5 stays
    // "2.5", which is how the rows spell their points.
    static QString at(QPointF p) { return QStringLiteral("%1 %2").arg(p.x()).arg(p.y()); }
    // None of the expected rows holds a "move" or "line" entry, so the test also requires that
    // none of its drawings, the polyline included, goes through moveTo or lineTo.
    void openLines() override {}
    void moveTo(QPointF p) override { spelt << QStringLiteral("move ") + at(p); }
    void lineTo(QPointF p) override { spelt << QStringLiteral("line ") + at(p); }
    void closeLines() override {}
    bool linesFull() const override { return false; }
    // walkPath gets one callback per element kind. The closed flag decides whether "Z" follows a
    // subpath that ends on its start: drawPath of the triangle gives "Z", and drawPolyline of the
    // same points does not.
    void writePath(const QPainterPath& path, bool closed) override {
        walkPath(
            path, closed, [&](QPointF p) { spelt << QStringLiteral("M ") + at(p); },
            [&](QPointF p) { spelt << QStringLiteral("L ") + at(p); },
            [&](QPointF c1, QPointF c2, QPointF p) {
                // The curve row spells "C 1 2, 3 4, 5 6": both control points and then the end
                // point.
                spelt << QStringLiteral("C %1, %2, %3").arg(at(c1), at(c2), at(p));
            },
            [&] { spelt << QStringLiteral("Z"); });
    }
    // Pixmaps and images both arrive here. Drawing a 4x5 picture at (2, 3) gives "image 4x5 from 0
    // 0 to 2 3 4x5", the source corner first and then the target corner and size.
    void writeImage(const QRectF& target, const QImage& image, const QRectF& source) override {
        spelt << QStringLiteral("image %1x%2 from %3 to %4 %5x%6")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(at(source.topLeft()), at(target.topLeft()))
                     .arg(target.width())
                     .arg(target.height());
    }
};

class SpellingPage final : public VectorPage {
public:
    // m_buffer is declared before m_engine, so it is built first. The engine is constructed on a
    // buffer that already exists.
    SpellingPage() : VectorPage(QSize(100, 100)), m_engine(m_buffer) {}
    // The page paints only through this engine. paintEngine is const, which is why the engine
    // member is mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QStringList& spelt() const { return m_engine.spelt; }

private:
    QBuffer m_buffer;
    mutable SpellingEngine m_engine;
};

}  // namespace

class TestVectorPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both picture rows expect the same single entry, so a pixmap must reach writeImage exactly as
    // an image does.
    void picturesAndPaths_data() {
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<QStringList>("spelt");
        QTest::newRow("a pixmap") << "pixmap" << QStringList{"image 4x5 from 0 0 to 2 3 4x5"};
        QTest::newRow("an image") << "image" << QStringList{"image 4x5 from 0 0 to 2 3 4x5"};
        QTest::newRow("a path back where it began is shut")
            << "triangle" << QStringList{"M 0 0", "L 4 0", "L 0 4", "L 0 0", "Z"};
        QTest::newRow("each subpath is shut before the next")
            << "two triangles" << QStringList{"M 0 0", "L 4 0", "L 0 4", "L 0 0", "Z",
                                              "M 9 9", "L 8 9", "L 9 8", "L 9 9", "Z"};
        QTest::newRow("a polyline back where it began is not")
            << "polyline" << QStringList{"M 0 0", "L 4 0", "L 0 4", "L 0 0"};
        QTest::newRow("a curve") << "curve" << QStringList{"M 0 0", "C 1 2, 3 4, 5 6"};
    }
    void picturesAndPaths() {
        QFETCH(QString, drawn);
        QFETCH(QStringList, spelt);
        SpellingPage page;
        {
            // The painter lives only in this block. It ends before the comparison, and ending it
            // runs the engine's end and so endLines.
            QPainter p(&page);
            const QPolygonF triangle{{0, 0}, {4, 0}, {0, 4}, {0, 0}};
            QPainterPath path;
            if (drawn == QLatin1String("pixmap")) {
                QPixmap pixmap(4, 5);
                pixmap.fill(Qt::red);
                p.drawPixmap(2, 3, pixmap);
            } else if (drawn == QLatin1String("image")) {
                QImage image(4, 5, QImage::Format_RGB32);
                image.fill(Qt::red);
                p.drawImage(2, 3, image);
            } else if (drawn == QLatin1String("polyline")) {
                p.drawPolyline(triangle);
            } else {
                // addPolygon starts a subpath at the first point and lines to the rest, so the
                // closing point (0, 0) gives its own "L 0 0" before "Z".
                path.addPolygon(triangle);
                if (drawn == QLatin1String("two triangles"))
                    path.addPolygon(QPolygonF{{9, 9}, {8, 9}, {9, 8}, {9, 9}});
                if (drawn == QLatin1String("curve")) {
                    // A fresh path starts at the origin, so cubicTo on it begins with the "M 0 0"
                    // that the curve row expects.
                    path = QPainterPath();
                    path.cubicTo(1, 2, 3, 4, 5, 6);
                }
                p.drawPath(path);
            }
        }
        // The whole list is compared in order; a reordered, repeated or missing call fails the
        // row.
        QCOMPARE(page.spelt(), spelt);
    }
};

QTEST_MAIN(TestVectorPage)
#include "test_vectorpage.moc"
