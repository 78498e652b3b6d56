// The theme as the real root shows it: signed in against the sandbox's sample data, switched with the
// header's toggle, on a desktop of the opposite brightness. The test sets the desktop's palette
// before the root exists (what the platform would give), never the theme's.
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "test_support.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace opac;

namespace {

double luminance(QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A colour with its alpha laid over `under`, as it is drawn.
QColor drawn(QColor c, QColor under) {
    return opacBlend(QColor(c.red(), c.green(), c.blue()), c.alphaF(), under);
}

QPalette desktopPalette(bool dark) {
    if (!dark)
        return QPalette(QColor(0xEF, 0xEF, 0xEF), QColor(0xF8, 0xF8, 0xF8));
    QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    return p;
}

// Every shown label with text under `root` is readable on the theme's page background.
void verifyLabelsReadable(QWidget* root, const OpacColorScheme& scheme, const char* where) {
    int checked = 0;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty())
            continue;
        label->ensurePolished();
        // A label with a fill of its own (a badge) is read on that fill.
        const QColor under = label->styleSheet().contains(QLatin1String("background"))
                                 ? label->palette().color(label->backgroundRole())
                                 : scheme.background;
        const QColor text = drawn(label->palette().color(label->foregroundRole()), under);
        const double ratio = contrast(text, under);
        if (ratio < 3.0)
            QFAIL(qPrintable(QStringLiteral("%1: label %2 \"%3\" is %4 on %5 (contrast %6)")
                                 .arg(QLatin1String(where), label->objectName(), label->text().left(30),
                                      text.name(), under.name())
                                 .arg(ratio, 0, 'f', 2)));
        ++checked;
    }
    QVERIFY2(checked > 0, where);
}

bool isDark(QColor c) {
    return c.lightness() < 128;
}

// The mean colour of a widget as it draws itself.
QColor meanColor(const QImage& image) {
    double r = 0, g = 0, b = 0;
    const int n = image.width() * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF(), g += c.greenF(), b += c.blueF();
        }
    return QColor::fromRgbF(r / n, g / n, b / n);
}

// The mean colour of an icon's opaque pixels.
QColor iconInk(const QImage& image) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            r += c.redF(), g += c.greenF(), b += c.blueF();
            ++n;
        }
    return n ? QColor::fromRgbF(r / n, g / n, b / n) : QColor();
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
    test::FakePlatform _platform;
    sandbox::Sandbox _sandbox;

    void signIn(OpacApp& app) {
        QTRY_VERIFY(qobject_cast<OpacLoginExperience*>(app.currentScreen()));
        LoginPanel* panel = qobject_cast<OpacLoginExperience*>(app.currentScreen())->panel();
        panel->identifierInput()->setText(QStringLiteral("CL-000417"));
        panel->findChild<QLineEdit*>(QStringLiteral("login-password"))
            ->setText(QStringLiteral("reading-2026"));
        panel->submit();
        QTRY_COMPARE(app.signedIn(), std::optional<bool>(true));
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        OpacPlatform::setRegistrar(&_platform.registrar);
        QVERIFY(_sandbox.start());
        OpacPlatform::setConfig({QString::fromStdString(_sandbox.baseUrl()), QString(), QString()});
    }

    void brandColourReadsInDarkTheme_data() {
        QTest::addColumn<QColor>("brand");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("dark teal, dark theme") << QColor(0x0F, 0x76, 0x6E) << true << false;
        QTest::newRow("navy, dark theme") << QColor(0x1E, 0x3A, 0x8A) << true << false;
        QTest::newRow("light brand, dark theme") << QColor(0x5E, 0xEA, 0xD4) << true << true;
        QTest::newRow("dark teal, light theme") << QColor(0x0F, 0x76, 0x6E) << false << true;
    }

    void brandColourReadsInDarkTheme() {
        QFETCH(QColor, brand);
        QFETCH(bool, dark);
        QFETCH(bool, unchanged);
        const QColor shown = opacReadablePrimary(brand, dark);
        QCOMPARE(shown == brand, unchanged);
        if (dark) {
            QVERIFY(opacContrast(shown, opacColorScheme(true).card) >= 4.5);
            QVERIFY(std::abs(shown.hslHueF() - brand.hslHueF()) < 0.01);
        }
    }

    // Text in a colour on a surface of its own (a chip): lightened on a dark one, darkened on a
    // light one, in its hue, until it reads; a colour that reads already stays.
    void colourReadsOnItsSurface_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("surface");
        QTest::addColumn<int>("direction"); // +1 lighter, -1 darker, 0 unchanged
        const QColor teal(0x0E, 0x74, 0x90);
        QTest::newRow("teal on the dark chip grey") << teal << QColor(0x37, 0x41, 0x51) << 1;
        QTest::newRow("teal on the light chip grey") << teal << QColor(0xE2, 0xE8, 0xF0) << -1;
        QTest::newRow("teal on white") << teal << QColor(Qt::white) << 0;
        QTest::newRow("light teal on the dark card")
            << QColor(0x5E, 0xEA, 0xD4) << opacColorScheme(true).card << 0;
    }

    void colourReadsOnItsSurface() {
        QFETCH(QColor, color);
        QFETCH(QColor, surface);
        QFETCH(int, direction);
        const QColor shown = opacReadableOn(color, surface);
        QVERIFY(opacContrast(shown, surface) >= 4.5);
        QVERIFY(std::abs(shown.hslHueF() - color.hslHueF()) < 0.01);
        const qreal change = shown.lightnessF() - color.lightnessF();
        QCOMPARE(change > 0 ? 1 : change < 0 ? -1 : 0, direction);
    }

    // Every text role reads 4.5:1 on the surfaces it is drawn on, every edge and state of a control
    // stands out 3:1 from what the control stands on, in both themes.
    void colourRolesMeetContrast_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void colourRolesMeetContrast() {
        QFETCH(bool, dark);
        const OpacColorScheme s = opacColorScheme(dark);
        const QPalette palette = opacPalette(s);
        const QColor primaryContainer = opacPrimaryContainer(s.primary, dark);
        struct Pair {
            const char* what;
            QColor fore, back;
            double minimum;
        };
        const Pair pairs[] = {
            {"text on the page", s.onSurface, s.background, 4.5},
            {"text on a card", s.onSurface, s.card, 4.5},
            {"text in a field", s.onSurface, s.field, 4.5},
            {"text on a chip", s.onSurface, s.surfaceContainerHighest, 4.5},
            {"muted text on the page", s.mutedText, s.background, 4.5},
            {"muted text on a card", s.mutedText, s.card, 4.5},
            {"muted text on a chip", s.mutedText, s.surfaceContainerHighest, 4.5},
            {"placeholder in a field", palette.color(QPalette::PlaceholderText), s.field, 4.5},
            {"primary text on a card", s.primary, s.card, 4.5},
            {"primary text on the page", s.primary, s.background, 4.5},
            {"text on a primary button", s.onPrimary, s.primary, 4.5},
            {"error text on a card", s.error, s.card, 4.5},
            {"text on the error colour", s.onError, s.error, 4.5},
            {"error notice", s.onErrorContainer, s.errorContainer, 4.5},
            {"secondary container", s.onSecondaryContainer, s.secondaryContainer, 4.5},
            {"tertiary container", s.onTertiaryContainer, s.tertiaryContainer, 4.5},
            {"primary container", opacOnPrimaryContainer(s.primary, dark), primaryContainer, 4.5},
            {"field edge on its fill", s.fieldBorder, s.field, 3.0},
            {"field edge on the page", s.fieldBorder, s.background, 3.0},
            {"control edge on a card", s.outline, s.card, 3.0},
            {"control edge on the page", s.outline, s.background, 3.0},
            {"focus ring and checked state on the page", s.primary, s.background, 3.0},
            {"focus ring and checked state on a card", s.primary, s.card, 3.0},
            {"primary button on a card", s.primary, s.card, 3.0},
        };
        for (const Pair& pair : pairs) {
            const double ratio = contrast(pair.fore, pair.back);
            QVERIFY2(ratio >= pair.minimum,
                     qPrintable(QStringLiteral("%1: %2 on %3 is %4")
                                    .arg(QLatin1String(pair.what), pair.fore.name(), pair.back.name())
                                    .arg(ratio, 0, 'f', 2)));
        }
    }

    // A switch restyles the window it has: the style stays the one made at the start, under the
    // style sheet of each theme.
    void switchingThemeKeepsOneStyle() {
        opacPreferences().remove(QStringLiteral("opac_theme"));
        OpacApp app;
        app.resize(800, 600);
        app.show();
        app.start();
        QTRY_VERIFY(qobject_cast<OpacLoginExperience*>(app.currentScreen()));
        const QPointer<QStyle> style = QApplication::style();
        const bool dark = app.showsDarkTheme();
        for (bool expectDark : {!dark, dark}) {
            app._toggleTheme();
            QCOMPARE(app.showsDarkTheme(), expectDark);
            QVERIFY2(style && QApplication::style() == style, "the switch made a new style");
            QCOMPARE(qApp->findChildren<OpacStyle*>().size(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!app.findChild<QLabel*>(QStringLiteral("opac-cross-fade")), 5000);
    }

    void themeReachesEveryPage_data() {
        QTest::addColumn<bool>("desktopDark");
        QTest::newRow("light desktop, dark theme") << false;
        QTest::newRow("dark desktop, light theme") << true;
    }

    void themeReachesEveryPage() {
        QFETCH(bool, desktopDark);
        struct Desktop {
            QPalette before = QApplication::palette();
            explicit Desktop(bool dark) { QApplication::setPalette(desktopPalette(dark)); }
            ~Desktop() { QApplication::setPalette(before); }
        } desktop(desktopDark);
        opacPreferences().remove(QStringLiteral("opac_theme"));
        _platform.secureStorage.values.clear();
        OpacApp app;
        app.resize(1400, 640);
        app.show();
        app.start();
        signIn(app);
        auto* shell = qobject_cast<HomeShell*>(app.currentScreen());
        QVERIFY(shell);
        QTRY_VERIFY(shell->state().member.has_value());
        QCOMPARE(app.showsDarkTheme(), desktopDark);

        // The header's toggle shows the opposite of the desktop; the page shown follows the switch.
        shell->_selectDestination(destination::kMore);
        QTRY_COMPARE(shell->index(), destination::kMore);
        test::settle();
        auto* toggle = shell->findChild<QAbstractButton*>(QStringLiteral("header-theme-button"));
        QVERIFY(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(app.showsDarkTheme(), !desktopDark);
        const OpacColorScheme scheme = opacColorScheme(!desktopDark);
        // The old look lies over the new one and fades out.
        const QString fade = QStringLiteral("opac-cross-fade");
        auto* cover = app.findChild<QLabel*>(fade, Qt::FindDirectChildrenOnly);
        QVERIFY(cover && cover->isVisible());
        QCOMPARE(cover->geometry(), app.rect());
        QCOMPARE(isDark(meanColor(cover->pixmap().toImage())), desktopDark);
        QTRY_VERIFY_WITH_TIMEOUT(!app.findChild<QLabel*>(fade), 5000);

        int scrollBars = 0;
        for (int index : {destination::kMore, destination::kAbout, destination::kContact}) {
            shell->_selectDestination(index);
            QTRY_COMPARE(shell->index(), index);
            test::settle();
            QWidget* page = shell->currentPage();
            QVERIFY(page);
            const QByteArray where = page->objectName().toUtf8();
            verifyLabelsReadable(page, scheme, where.constData());
            // The library's own colour reaches the pages of the shell.
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
                QCOMPARE(opacPrimary(button), opacReadablePrimary(QColor(0x0e, 0x74, 0x90), !desktopDark));
            // And a page its opener makes before it stands in the shell (a route).
            QWidget route;
            QCOMPARE(opacPrimary(&route), opacReadablePrimary(QColor(0x0e, 0x74, 0x90), !desktopDark));
            if (QTest::currentTestFailed())
                return;
            // The page's back button is drawn in the theme, not the desktop's.
            for (QToolButton* back :
                 page->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("back"))))
                QCOMPARE(isDark(meanColor(back->grab().toImage())), !desktopDark);
            // So is its scroll bar, as the window shows it.
            for (QScrollArea* scroll : page->findChildren<QScrollArea*>()) {
                QScrollBar* bar = scroll->verticalScrollBar();
                if (!bar->isVisible())
                    continue;
                const QImage shot = app.grab(QRect(bar->mapTo(&app, QPoint()), bar->size())).toImage();
                QCOMPARE(isDark(meanColor(shot)), !desktopDark);
                ++scrollBars;
            }
        }
        QVERIFY(scrollBars > 0);
        auto* header = shell->findChild<QWidget*>(QStringLiteral("home-shell-header"));
        QVERIFY(header);
        verifyLabelsReadable(header, scheme, "header");
        // The header's icon buttons draw in the theme too, the toggle's own icon included.
        const QColor headerFill = desktopDark ? QColor(Qt::white) : QColor::fromRgb(0xFF0F1520);
        for (const char* key : {"header-notifications-menu", "header-theme-button"}) {
            auto* button = header->findChild<QAbstractButton*>(QLatin1String(key));
            QVERIFY2(button, key);
            const QColor ink = iconInk(button->icon().pixmap(22).toImage());
            QVERIFY2(contrast(ink, headerFill) >= 3.0,
                     qPrintable(QLatin1String(key) + QLatin1Char(' ') + ink.name()));
        }
    }
};

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
