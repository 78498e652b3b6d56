/*
 * Drives the snack bar on real windows: opens it through the helper functions, inspects its child
 * widgets, position and timer, then ends it by time-out, by a newer bar or by a click. A bar
 * deletes itself, so the tests watch it through a QPointer and wait with QTRY_VERIFY, which keeps
 * the event loop running until the pointer is null.
 */
#include "widgets/opac_snack_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using opac::OpacSnackBar;

class TestSnackBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsAlongTheBottomAndClosesAfterTenSeconds() {
        QWidget window;
        window.resize(640, 400);
        auto* page = new QWidget(&window);
        window.show();

        // The bar is asked for with an inner widget but becomes a child of the window around it,
        // and shownIn must still find it from page.
        OpacSnackBar* bar = opac::opacSuccessSnackBar(page, "Reading list saved.", "bn");
        QCOMPARE(OpacSnackBar::shownIn(page), bar);
        QCOMPARE(bar->parentWidget(), &window);
        QCOMPARE(bar->kind(), OpacSnackBar::Kind::Success);
        QCOMPARE(bar->findChild<QLabel*>("opac-snack-bar-message")->text(),
                 QStringLiteral("Reading list saved."));
        QCOMPARE(bar->findChild<QLabel*>("opac-snack-bar-message")->textFormat(), Qt::PlainText);
        QCOMPARE(bar->findChild<QToolButton*>("opac-snack-bar-close")->toolTip(), QStringLiteral("বন্ধ করুন"));
        QCOMPARE(bar->geometry().bottom(), window.rect().bottom());
        QCOMPARE(bar->width(), window.width());

        window.resize(500, 300);
        // There is no wait here: the bar must have moved to the new bottom edge by the time resize
        // returns.
        QCOMPARE(bar->geometry().bottom(), window.rect().bottom());

        QCOMPARE(bar->closeTimer()->interval(), OpacSnackBar::kDurationMs);
        QVERIFY(bar->closeTimer()->isActive());
        QPointer<OpacSnackBar> guard(bar);
        // Restarting with 0 ms takes the real time-out path without the long wait. It also changes
        // the interval, so the duration has to be compared before this.
        bar->closeTimer()->start(0);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(OpacSnackBar::shownIn(page), nullptr);
    }

    void newBarReplacesTheOldOneAndCloseButtonCloses() {
        QWidget window;
        window.resize(640, 400);
        window.show();
        QPointer<OpacSnackBar> first = opac::opacSuccessSnackBar(&window, "Saved.");
        OpacSnackBar* second = opac::opacErrorSnackBar(&window, "<b>Failed</b>", "ar");
        QTRY_VERIFY(first.isNull());
        QCOMPARE(OpacSnackBar::shownIn(&window), second);
        QCOMPARE(second->kind(), OpacSnackBar::Kind::Error);
        // Markup in a message stays as typed.
        QCOMPARE(second->message(), QStringLiteral("<b>Failed</b>"));

        QPointer<OpacSnackBar> guard(second);
        QTest::mouseClick(second->findChild<QToolButton*>("opac-snack-bar-close"), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
    }

    void plainBarIsTheTextAloneAndKeepsItsDuration() {
        QWidget window;
        window.resize(640, 400);
        window.show();
        OpacSnackBar* bar = opac::opacPlainSnackBar(&window, "Link copied.", 3000);
        QCOMPARE(OpacSnackBar::shownIn(&window), bar);
        QCOMPARE(bar->kind(), OpacSnackBar::Kind::Plain);
        QCOMPARE(bar->message(), QStringLiteral("Link copied."));
        QVERIFY(!bar->findChild<QToolButton*>("opac-snack-bar-close"));
        QVERIFY(!bar->findChild<QLabel*>("opac-snack-bar-icon"));
        QCOMPARE(bar->closeTimer()->interval(), 3000);
        // With no duration given, the default for plain bars applies. This opens another bar on
        // the same window, so the earlier pointer should not be used after it.
        QCOMPARE(opac::opacPlainSnackBar(&window, QString())->closeTimer()->interval(),
                 OpacSnackBar::kPlainDurationMs);
    }
};

QTEST_MAIN(TestSnackBar)
#include "test_snack_bar.moc"
