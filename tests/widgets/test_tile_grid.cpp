// The tile grid's tiles: every tile added shows with the grid, whether it was added before the grid
// was shown, after, or hidden before it was added.
#include "test_support.h"
#include "widgets/opac_tile_grid.h"

#include <QApplication>
#include <QTest>

using namespace opac;

class TestTileGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::isolateTestEnvironment(); }

    void everyTileShowsWithTheGrid() {
        QWidget window;
        auto* grid = new OpacTileGrid(&window);
        grid->setColumns([](int) { return 2; });
        auto* before = new QWidget(grid);
        grid->addTile(before);
        auto* hidden = new QWidget;
        hidden->hide();
        grid->addTile(hidden);
        window.resize(400, 300);
        grid->resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* after = new QWidget(grid);
        grid->addTile(after);
        for (QWidget* tile : {before, hidden, after})
            QVERIFY(tile->isVisible());
        QCOMPARE(before->width(), hidden->width());
    }
};

QTEST_MAIN(TestTileGrid)
#include "test_tile_grid.moc"
