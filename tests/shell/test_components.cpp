/*
 * Drives the shared widgets (select fields, header and profile menus, pagination bar, confirmation
 * dialog, notices, avatars, error state) through real Qt windows and checks focus, geometry,
 * signals and text. Qt Test runs the slots of one class; a slot with a _data partner runs once per
 * row of its table. The select tests share a fixture window, a helper that sends keys and waits,
 * and a helper that turns the focus widget into a number a table can hold. Other tests build their
 * own window, wait until it is exposed, act on it and compare. Waiting comes before measuring,
 * because layout, focus and pop-up windows are settled by the event loop and not by the call that
 * starts them.
 */
#include "opac_test_util.h"
#include "shell/opac_profile_menu.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_data_pagination.h"
#include "widgets/opac_header_select.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_member_avatar.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_required_label.h"
#include "widgets/opac_select_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace opac;

namespace {

// A window with a select field and a line edit after it (for focus traversal).
struct SelectFixture {
    // The window is held by value and is the parent of both widgets below, so it deletes them with
    // the fixture; the raw pointers are valid just as long as the fixture is.
    QWidget window;
    OpacSelectField* field;
    QLineEdit* after;
    // Pass an invalid QVariant as value to start with nothing chosen. The exposure check stands
    // last because QVERIFY returns from the constructor when it fails, and by then both pointers
    // are set.
    SelectFixture(const QList<OpacSelectItem>& items, QVariant value) {
        auto* layout = new QVBoxLayout(&window);
        field = new OpacSelectField(&window);
        OpacInputDecoration decoration;
        decoration.label = QStringLiteral("Status");
        field->setDecoration(decoration);
        field->setItems(items);
        field->setValue(value);
        after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        layout->addWidget(field);
        layout->addWidget(after);
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Delivers the press and the release straight to target, whatever has the focus, so target must
// outlive both events even when the press closes a menu or moves the focus. autoRepeat marks the
// events as coming from a key held down. The wait at the end lets focus changes finish before the
// caller looks.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &release);
    test::settle();
}

// -1: the trigger; -2: the widget after the field; -3: something else; else the row index.
int focusedPlace(const SelectFixture& f) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == f.field->trigger())
        return -1;
    if (focus == f.after)
        return -2;
    for (int i = 0; i < f.field->items().size(); ++i) {
        // The null test matters when nothing has the focus: without it a row that does not exist
        // would equal a null focus widget, and the answer would be its index instead of -3.
        if (f.field->itemRow(i) && focus == f.field->itemRow(i))
            return i;
    }
    return -3;
}

} // namespace

// Qt Test calls each private slot as a test. A slot named like another with _data added fills the
// table for that one, and initTestCase runs once before the first of them.
class ComponentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::isolateTestEnvironment(); }

    // The same rule puts the caret of an empty field at the start edge: on the right in a
    // right-to-left page (the toolkit takes an empty field's direction from the keyboard), back on
    // the left when the page turns left to right.
    void emptyFieldCaretStandsAtTheStartEdge() {
        // Asked for again in each test that relies on the rule, so that either can be run alone or
        // in another order.
        pagestyle::alignLeadingLabelsToLayoutStart();
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(&page);
        auto* field = new QLineEdit(&page);
        layout->addWidget(field);
        page.resize(400, 60);
        page.show();
        // The field is left empty on purpose: with text in it the direction of the text would also
        // have a say in where the caret stands.
        field->setFocus();
        test::settle();
        // The caret rectangle is in the field's own coordinates, so comparing its centre with half
        // the field's width tells the side without depending on margins or frame width.
        QVERIFY2(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() > field->width() / 2,
                 "caret on the left");
        // The same field is turned round while shown, which checks that the rule follows a later
        // change and is not applied just once at the start.
        page.setLayoutDirection(Qt::LeftToRight);
        test::settle();
        QVERIFY2(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() < field->width() / 2,
                 "caret on the right");
    }

    // Once the rule is on, a label left at the default alignment starts at its layout's start edge
    // whatever its own text's direction, and follows a change of direction; chosen alignments stay.
    void leadingLabelsStartAtTheLayoutsStart() {
        pagestyle::alignLeadingLabelsToLayoutStart();
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(&page);
        // An address in Latin letters and a word in Arabic: one runs against the page's direction
        // and one with it, and both must end at the same edge.
        auto* latin = new QLabel(QStringLiteral("ayesha.rahman@example.org"), &page);
        auto* arabic = new QLabel(QStringLiteral("\u0645\u0643\u062a\u0628\u062a\u064a"), &page);
        auto* centred = new QLabel(QStringLiteral("Centred"), &page);
        centred->setAlignment(Qt::AlignCenter);
        auto* trailing = new QLabel(QStringLiteral("12:00"), &page);
        // A chosen alignment that is relative to the direction: the rule has to leave it as it is,
        // not turn it into a fixed side.
        trailing->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        for (QLabel* label : {latin, arabic, centred, trailing})
            layout->addWidget(label);
        page.show();
        // Qt's horizontal mask includes AlignAbsolute, so the comparisons below also see whether a
        // side was fixed or is still relative to the direction.
        const auto horizontal = [](QLabel* label) { return label->alignment() & Qt::AlignHorizontal_Mask; };
        // AlignAbsolute is needed because Qt mirrors a plain AlignRight in a right-to-left widget,
        // which would put the label on the left.
        QCOMPARE(horizontal(latin), Qt::AlignRight | Qt::AlignAbsolute);
        QCOMPARE(horizontal(arabic), Qt::AlignRight | Qt::AlignAbsolute);
        // The rule must replace the horizontal part alone; a label's default vertical centring has
        // to survive it.
        QCOMPARE(latin->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
        QCOMPARE(horizontal(centred), Qt::AlignHCenter);
        QCOMPARE(horizontal(trailing), Qt::AlignTrailing);
        // No wait follows this call, so the labels must be realigned while the change of direction
        // is being delivered, not at some later turn of the event loop.
        page.setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(horizontal(latin), Qt::AlignLeft | Qt::AlignAbsolute);
        QCOMPARE(horizontal(arabic), Qt::AlignLeft | Qt::AlignAbsolute);
    }

    // Each row gives a starting place, one key press and the expected place and menu state. Keys
    // and modifiers are stored as int and turned back into Qt types by the test.
    void selectKeyboard_data() {
        QTest::addColumn<int>("start"); // -1 trigger (menu closed), else the focused row (menu open)
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("focusAfter"); // as focusedPlace
        QTest::addColumn<bool>("openAfter");
        // Items: 0 A, 1 B (disabled), 2 C, 3 D (disabled).
        QTest::newRow("down on trigger opens at first") << -1 << int(Qt::Key_Down) << 0 << false << 0 << true;
        QTest::newRow("home on trigger opens at first") << -1 << int(Qt::Key_Home) << 0 << false << 0 << true;
        QTest::newRow("up on trigger opens at last selectable")
            << -1 << int(Qt::Key_Up) << 0 << false << 2 << true;
        // Control has no meaning of its own here: the menu opens at row 2, the last that can be
        // chosen, just as End alone would do it.
        QTest::newRow("ctrl+end acts as end")
            << -1 << int(Qt::Key_End) << int(Qt::ControlModifier) << false << 2 << true;
        // A repeated press must not open the menu; otherwise a key held a moment too long would
        // open it again or run on through the rows.
        QTest::newRow("held down on trigger does nothing")
            << -1 << int(Qt::Key_Down) << 0 << true << -1 << false;
        QTest::newRow("down skips a disabled row") << 0 << int(Qt::Key_Down) << 0 << false << 2 << true;
        // From row 2 the next is 3, which is disabled, so the search goes on past the end and
        // stops at 0.
        QTest::newRow("down wraps past disabled to first")
            << 2 << int(Qt::Key_Down) << 0 << false << 0 << true;
        // From row 0, Up wraps to 3, finds it disabled and goes on to 2.
        QTest::newRow("up wraps to last selectable") << 0 << int(Qt::Key_Up) << 0 << false << 2 << true;
        QTest::newRow("held down moves nothing") << 0 << int(Qt::Key_Down) << 0 << true << 0 << true;
        QTest::newRow("end on a row") << 0 << int(Qt::Key_End) << 0 << false << 2 << true;
        QTest::newRow("home on a row") << 2 << int(Qt::Key_Home) << 0 << false << 0 << true;
        QTest::newRow("escape closes and returns focus")
            << 2 << int(Qt::Key_Escape) << 0 << false << -1 << false;
        // Tab must not walk through the rows: it leaves the whole field and lands on the line
        // edit, which focusedPlace reports as -2.
        QTest::newRow("tab closes and moves on") << 0 << int(Qt::Key_Tab) << 0 << false << -2 << false;
        // Qt reports Shift+Tab as Key_Backtab, so a menu that looked for Key_Tab with Shift would
        // miss it. The window holds just the field and one line edit, so going backwards also ends
        // at -2.
        QTest::newRow("shift+tab arrives as backtab and closes")
            << 0 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << -2 << false;
    }

    void selectKeyboard() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(int, focusAfter);
        QFETCH(bool, openAfter);
        // The third member of an item says whether it can be chosen. With an invalid value no item
        // is current, so the expected rows depend on the key and not on an earlier choice.
        SelectFixture f({{1, QStringLiteral("A")},
                         {2, QStringLiteral("B"), false},
                         {3, QStringLiteral("C")},
                         {4, QStringLiteral("D"), false}},
                        QVariant());
        f.field->trigger()->setFocus();
        test::settle();
        // Rows can take the focus only while the menu is open, so it is opened with Down first and
        // the focus then put on the starting row. For start 2 it goes from the trigger to row 0,
        // then to row 2; for start -1 the block is skipped and the menu stays closed.
        if (start >= 0) {
            sendKey(f.field->trigger(), Qt::Key_Down);
            QVERIFY(f.field->isMenuOpen());
            f.field->itemRow(start)->setFocus();
            test::settle();
            QCOMPARE(focusedPlace(f), start);
        }
        // The key goes to whatever has the focus now, the trigger or the starting row, as it would
        // from a keyboard.
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        sendKey(target, key, Qt::KeyboardModifiers(modifiers), repeat);
        test::settle();
        QCOMPARE(f.field->isMenuOpen(), openAfter);
        QCOMPARE(focusedPlace(f), focusAfter);
    }

    void selectChoosing() {
        SelectFixture f({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 1);
        // Set up after the fixture has passed its first value, so just what the user's choices
        // report is counted.
        QSignalSpy changed(f.field, &OpacSelectField::changed);
        // Re-choosing the current value closes and reports nothing.
        QTest::mouseClick(f.field->trigger(), Qt::LeftButton);
        QVERIFY(f.field->isMenuOpen());
        // Row 0 carries value 1, which is already current.
        f.field->itemRow(0)->click();
        test::settle();
        QVERIFY(!f.field->isMenuOpen());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QApplication::focusWidget(), f.field->trigger());
        // A new value is reported once, already current.
        QTest::mouseClick(f.field->trigger(), Qt::LeftButton);
        f.field->itemRow(1)->click();
        // Checked without waiting: the signal has to come out of the click itself.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 2);
        QCOMPARE(f.field->currentValue().toInt(), 2);
        // The owner passing the same value again keeps the field's choice; a new one starts afresh.
        f.field->setValue(1);
        QCOMPARE(f.field->currentValue().toInt(), 2);
        // The field compares with the value its owner passed last, not with the one the user
        // chose. The owner had passed 1 and the user chose 2, so another 1 was no news; passing 2
        // first makes the following 1 new, and it replaces the choice.
        f.field->setValue(2);
        f.field->setValue(1);
        QCOMPARE(f.field->currentValue().toInt(), 1);
    }

    void disabledSelectChangesNothing() {
        SelectFixture f({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 1);
        QSignalSpy changed(f.field, &OpacSelectField::changed);
        QTest::mouseClick(f.field->trigger(), Qt::LeftButton);
        QVERIFY(f.field->isMenuOpen());
        // A QPointer, because it turns null if closing the menu deletes the row; the check below
        // requires that the row still exists and is disabled.
        QPointer<OpacMenuRow> row = f.field->itemRow(1);
        f.field->setEnabled(false); // the owner starts saving
        test::settle();
        QVERIFY(!f.field->isMenuOpen());
        QVERIFY(row && !row->isEnabled());
        // A click that was already on its way when saving began must not change the value behind
        // the owner's back.
        row->click();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.field->currentValue().toInt(), 1);
        // Index 0 belongs to value 1, so the index and the value still agree after the refused
        // click.
        QCOMPARE(f.field->selectedIndex(), 0);
        // Keys on a disabled trigger open nothing.
        sendKey(f.field->trigger(), Qt::Key_Down);
        QVERIFY(!f.field->isMenuOpen());
    }

    void selectValidationAndKeys() {
        SelectFixture f({{1.0, QStringLiteral("1x")}, {1.5, QStringLiteral("1.5x")}}, QVariant());
        // The validator returns an empty string for a good value and the message otherwise; here
        // an invalid QVariant, which means nothing chosen, is the error.
        f.field->setValidator(
            [](const QVariant& v) { return v.isValid() ? QString() : QStringLiteral("Required"); });
        QVERIFY(f.field->errorText().isEmpty()); // never on its own initiative
        // validate() both answers and stores: it returns false and leaves the validator's message
        // in errorText().
        QVERIFY(!f.field->validate());
        QCOMPARE(f.field->errorText(), QStringLiteral("Required"));
        f.field->setValue(1.0); // a new owner value clears the error
        QVERIFY(f.field->errorText().isEmpty());
        // Whole numbers keep one decimal place; plain QString::number(1.0) would give "1".
        QCOMPARE(opacSelectValueText(1.0), QStringLiteral("1.0"));
        QCOMPARE(opacSelectValueText(1.5), QStringLiteral("1.5"));
        OpacCompactSelect compact(Qt::white, 11, 320);
        compact.setItems({{1.0, QStringLiteral("1x")}});
        compact.setValue(1.0);
        // The object name ends in the same value text, so code that looks the control up by name
        // must write 1.0 and not 1.
        QCOMPARE(compact.field()->objectName(), QStringLiteral("opac-compact-select-1.0"));
        QCOMPARE(compact.minimumWidth(), 112);
        QCOMPARE(compact.maximumWidth(), 220);
    }

    void headerSelect() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        OpacHeaderSelectOptions options;
        options.label = QStringLiteral("Language");
        auto* select = new OpacHeaderSelect(options, &window);
        // Gives three rows, the first with value "en" and label "English"; the row numbers below
        // depend on that order.
        select->setItems(opacLocaleSelectItems());
        select->setValue(QStringLiteral("fr")); // matches no item
        layout->addWidget(select);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With no matching item the trigger shows the first item's label instead of staying blank.
        QCOMPARE(select->trigger()->text(), QStringLiteral("English"));
        QSignalSpy changed(select, &OpacHeaderSelect::changed);
        select->trigger()->setFocus();
        // Up on a closed menu opens it at the last row, index 2 of three, even though the owner's
        // value matches none.
        sendKey(select->trigger(), Qt::Key_Up);
        QVERIFY(select->isMenuOpen());
        QCOMPARE(QApplication::focusWidget(), select->itemRow(2));
        sendKey(select->itemRow(2), Qt::Key_Down); // wraps to the first row
        QCOMPARE(QApplication::focusWidget(), select->itemRow(0));
        // Unlike OpacSelectField, which makes a choice current by itself, this select reports the
        // choice and leaves it to its owner to pass it back through setValue().
        select->itemRow(0)->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("en"));
        // The select keeps showing the owner's value until it is passed back.
        QCOMPARE(select->value().toString(), QStringLiteral("fr"));
    }

    // However a menu was opened, the keyboard scheme holds: a click on the trigger through the
    // window, then Down through the window focuses the first row; End the last; Escape closes.
    void menusOpenedByClickTakeTheKeyboard_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"select", "compact", "header", "language", "profile"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // Builds one of five menus, then runs the same steps on it through the base class they share.
    // Only the trigger and the number of rows have to be taken from the concrete type.
    void menusOpenedByClickTakeTheKeyboard() {
        QFETCH(QString, kind);
        QWidget window;
        window.resize(900, 500);
        auto* layout = new QHBoxLayout(&window);
        OpacMenuButtonBase* menu = nullptr;
        QAbstractButton* trigger = nullptr;
        int rows = 0;
        if (kind == QLatin1String("select") || kind == QLatin1String("compact")) {
            auto* field = new OpacSelectField(&window);
            field->setItems(
                {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {3, QStringLiteral("Three")}});
            field->setValue(2);
            // The compact case is the same field squeezed to 140 px, which tests that its rows
            // still show their whole text.
            if (kind == QLatin1String("compact"))
                field->setFixedWidth(140);
            // One statement with comma operators, so it sets the three variables the common part
            // below needs; a new kind must set all three.
            menu = field, trigger = field->trigger(), rows = 3;
        } else if (kind == QLatin1String("header")) {
            OpacHeaderSelectOptions options;
            options.label = QStringLiteral("Language");
            auto* select = new OpacHeaderSelect(options, &window);
            select->setItems(opacLocaleSelectItems());
            select->setValue(QStringLiteral("bn"));
            menu = select, trigger = select->trigger(), rows = 3;
        } else if (kind == QLatin1String("language")) {
            // The wide header's language select: 112 wide, its menu as wide as the labels need.
            auto* select =
                new OpacHeaderSelect(opacLanguageSelectOptions(QStringLiteral("Language"), false), &window);
            select->setItems(opacLocaleSelectItems());
            select->setValue(QStringLiteral("en"));
            menu = select, trigger = select->trigger(), rows = 3;
        } else {
            // The three rows are the account, the services and signing out; the middle one is
            // there because showServices is set, and without it rows would have to be 2.
            OpacProfileMenuOptions options;
            options.name = QStringLiteral("Ayesha Rahman");
            options.accountLabel = QStringLiteral("My account");
            options.servicesLabel = QStringLiteral("Member services");
            options.signOutLabel = QStringLiteral("Sign out");
            options.showServices = true;
            auto* profile = new OpacProfileMenu(
                options, new OpacMemberAvatar(Json(), Json("Ayesha Rahman"), 16, 20), &window);
            menu = profile, trigger = profile->trigger(), rows = 3;
        }
        layout->addWidget(menu, 0, Qt::AlignTop);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Clicking the window handle, not the trigger widget, sends the event the way the platform
        // does, so Qt itself finds the widget under the pointer. That needs the trigger's centre
        // in window coordinates.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          trigger->mapTo(&window, trigger->rect().center()));
        QTRY_VERIFY(menu->isMenuOpen());
        // The menu is a window of its own, so it has to be exposed as well before its rows can be
        // measured.
        QVERIFY(QTest::qWaitForWindowExposed(menu->menu()));
        // Rows that fit show no scroll bar, and every row has its text whole.
        auto* scroll = menu->menu()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        for (int i = 0; i < rows; ++i) {
            OpacMenuRow* row = menu->itemRow(i);
            // visibleRegion() is cut by the scroll area's viewport, so a row partly scrolled out
            // or squeezed would be lower here than its own height.
            QVERIFY(row->visibleRegion().boundingRect().height() == row->height());
            // The row must hold the text's advance and 28 px more: a label 60 px long needs a row
            // of at least 88.
            QVERIFY2(row->width() >= row->fontMetrics().horizontalAdvance(row->text()) + 28,
                     qPrintable(row->text()));
            if (kind == QLatin1String("header") || kind == QLatin1String("language"))
                QVERIFY2(row->width() >= row->sizeHint().width(),
                         qPrintable(row->text())); // bold, check mark
        }
        // The keys go to the main window's handle although the menu is a window of its own, so
        // this fails if a menu opened with the mouse does not get hold of the keyboard.
        QTest::keyClick(window.windowHandle(), Qt::Key_Down);
        QTRY_COMPARE(QApplication::focusWidget(), menu->itemRow(0));
        QTest::keyClick(window.windowHandle(), Qt::Key_End);
        QTRY_COMPARE(QApplication::focusWidget(), menu->itemRow(rows - 1));
        // Home after End shows that the focus really travels back; Home straight after Down would
        // pass even if it did nothing.
        QTest::keyClick(window.windowHandle(), Qt::Key_Home);
        QTRY_COMPARE(QApplication::focusWidget(), menu->itemRow(0));
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->isMenuOpen());
        // The cast gives both sides the type QWidget*, which the comparison macro needs.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(trigger));
    }

    // Where no compositor runs, the transparent room for the shadow would be black: the menu is
    // then its rounded surface alone, cut to its shape; with one it keeps the shadow.
    void menuWindowFollowsCompositing_data() {
        QTest::addColumn<bool>("composites");
        QTest::newRow("no compositor") << false;
        QTest::newRow("compositor") << true;
    }
    void menuWindowFollowsCompositing() {
        QFETCH(bool, composites);
        // Set before the select is built, so that the menu sees the chosen answer from the start
        // instead of asking the desktop the test happens to run on.
        opacOverrideDesktopComposites(composites);
        QWidget window;
        window.resize(400, 300);
        auto* select =
            new OpacHeaderSelect(opacLanguageSelectOptions(QStringLiteral("Language"), false), &window);
        select->setItems(opacLocaleSelectItems());
        select->setValue(QStringLiteral("en"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(select->trigger(), Qt::LeftButton);
        QTRY_VERIFY(select->isMenuOpen());
        OpacMenuPopup* popup = select->menu();
        auto* surface = popup->findChild<QWidget*>(QStringLiteral("opac-menu-surface"));
        QVERIFY(surface);
        // An empty mask means that no mask is set and the whole window rectangle is shown.
        const QRegion mask = popup->mask();
        if (composites) {
            QCOMPARE(popup->shadowMargin(), int(OpacMenuPopup::kShadowMargin));
            QVERIFY(mask.isEmpty());
            // With a shadow the surface is inset by 14 px on each side: in a popup of 200 by 150
            // it starts at (14, 14) and measures 172 by 122.
            QCOMPARE(surface->geometry(), popup->rect().marginsRemoved(QMargins(14, 14, 14, 14)));
        } else {
            QCOMPARE(popup->shadowMargin(), 0);
            QCOMPARE(surface->geometry(), popup->rect());
            QVERIFY(!mask.contains(QPoint(0, 0))); // a corner outside the curve
            // The last pixel is at width - 1 and height - 1; a point at the full width would lie
            // outside any mask and prove nothing.
            QVERIFY(!mask.contains(QPoint(popup->width() - 1, popup->height() - 1)));
            QVERIFY(mask.contains(popup->rect().center()));
            QVERIFY(mask.contains(QPoint(popup->width() / 2, 0))); // the top edge between the corners
        }
        select->menu()->hide();
        // The override is not tied to a widget and would outlast this test, so the following tests
        // get the desktop's own answer back.
        opacOverrideDesktopComposites(std::nullopt);
    }

    // A trigger near the screen's lower edge opens its menu above it, where it can be reached.
    void menuOpensAboveWithoutRoomBelow() {
        QWidget window;
        // The available geometry leaves out panels and task bars, so the room below is measured to
        // the edge that a menu may really use.
        const QRect screen = window.screen()->availableGeometry();
        // The window starts 120 px above the lower edge and the select stands 40 px down in it, so
        // 80 px are left from the top of the select. On a screen whose last row is 799 the window
        // is at 679 and the select at 719.
        window.setGeometry(screen.left() + 10, screen.bottom() - 120, 400, 100);
        auto* select =
            new OpacHeaderSelect(opacLanguageSelectOptions(QStringLiteral("Language"), false), &window);
        select->setItems(opacLocaleSelectItems());
        select->setValue(QStringLiteral("en"));
        select->move(10, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(select->trigger(), Qt::LeftButton);
        QTRY_VERIFY(select->isMenuOpen());
        const QRect menu = select->menu()->geometry();
        const int triggerTop = select->trigger()->mapToGlobal(QPoint(0, 0)).y();
        // The popup's rectangle includes the transparent room for its shadow, and that may overlap
        // the trigger; only the visible surface has to end above it.
        QVERIFY2(menu.bottom() <= triggerTop + select->menu()->shadowMargin(),
                 "the menu stands above its trigger");
        // In the same way the shadow's room, but not the surface, may reach past the top of the
        // screen.
        QVERIFY(menu.top() >= screen.top() - select->menu()->shadowMargin());
        select->menu()->hide();
    }

    void profileTriggerFitsTheName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole"); // the name is shown without an ellipsis
        QTest::newRow("short") << QStringLiteral("Rahim") << true;
        QTest::newRow("usual") << QStringLiteral("Ayesha Rahman") << true;
        QTest::newRow("very long") << QStringLiteral("Ayesha Rahman Chowdhury-Siddiqui of Riverbank")
                                   << false;
    }
    void profileTriggerFitsTheName() {
        QFETCH(QString, name);
        QFETCH(bool, whole);
        QWidget window;
        // Far wider than the trigger may get, so that the window does not limit it and the name
        // alone decides the width.
        window.resize(1400, 120);
        auto* row = new QHBoxLayout(&window);
        // The stretch takes the spare width; without it the layout could widen the trigger and
        // hide what it asks for itself.
        row->addStretch(1);
        OpacProfileMenuOptions options;
        options.name = name;
        options.accountLabel = QStringLiteral("My account");
        options.signOutLabel = QStringLiteral("Sign out");
        auto* menu = new OpacProfileMenu(
            options, new OpacMemberAvatar(Json(), Json(name.toStdString()), 16, 20), &window);
        row->addWidget(menu);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::settle();
        const int width = menu->trigger()->width();
        // The trigger follows the name between fixed limits: a short name still gets 170 px and a
        // very long one no more than 260.
        QVERIFY2(width >= 170 && width <= 260, qPrintable(QString::number(width)));
        QLabel* label = nullptr;
        // Finds the label by its full text, so a cut name must be shortened when it is drawn and
        // not in text(), which also keeps it whole for other readers.
        for (QLabel* l : menu->trigger()->findChildren<QLabel*>()) {
            if (l->text() == name)
                label = l;
        }
        QVERIFY(label);
        // One comparison serves both cases: the label must be wide enough for the name exactly
        // when the row expects it whole.
        QCOMPARE(label->width() >= label->fontMetrics().horizontalAdvance(name), whole);
        if (!whole)
            QCOMPARE(width, 260);
    }

    // Each row types a text, presses Go and states which page is requested and what is left in the
    // box. Text that was acted on is cleared; text that was refused stays to be corrected. The
    // qint64 casts are needed because a value must have exactly its column's type.
    void paginationJump_data() {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("lastPage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("requested"); // 0: nothing
        QTest::addColumn<QString>("boxAfter");
        // 999 is limited to page 5, which differs from the current page 2, so 5 is requested.
        QTest::newRow("clamped to the last page") << qint64(2) << qint64(5) << "999" << qint64(5) << "";
        QTest::newRow("current page empties only") << qint64(2) << qint64(5) << "2" << qint64(0) << "";
        // Zero is not a page number: it is refused and left in the box, not raised to 1.
        QTest::newRow("zero stays") << qint64(2) << qint64(5) << "0" << qint64(0) << "0";
        QTest::newRow("empty does nothing") << qint64(2) << qint64(5) << "" << qint64(0) << "";
        // Twenty nines exceed the largest qint64, 9223372036854775807, so the text gives no
        // number. It is treated like other refused input, not limited to the last page.
        QTest::newRow("too large for 64 bits")
            << qint64(2) << qint64(5) << "99999999999999999999" << qint64(0) << "99999999999999999999";
        // With no pages the last page counts as 1. The typed 3 becomes 1, which is already
        // current, so the box is emptied and nothing is requested.
        QTest::newRow("no pages clamps to 1") << qint64(1) << qint64(0) << "3" << qint64(0) << "";
        // Page 7 of 5 counts as page 5, so 4 is a real change and is requested.
        QTest::newRow("page above last shows last") << qint64(7) << qint64(5) << "4" << qint64(4) << "";
    }

    void paginationJump() {
        QFETCH(qint64, page);
        QFETCH(qint64, lastPage);
        QFETCH(QString, typed);
        QFETCH(qint64, requested);
        QFETCH(QString, boxAfter);
        OpacDataPagination bar(QStringLiteral("en"));
        bar.setPaging(page, lastPage, 20, 93, {10, 20, 50});
        QSignalSpy changed(&bar, &OpacDataPagination::pageChanged);
        auto* box = bar.findChild<QLineEdit*>(QStringLiteral("opac-pagination-go-to"));
        box->setText(typed);
        bar.findChild<QToolButton*>(QStringLiteral("opac-pagination-go"))->click();
        // Zero in the table stands for no request, so it must match a count of 0; reading the
        // first signal is skipped then.
        QCOMPARE(changed.count(), requested ? 1 : 0);
        if (requested)
            QCOMPARE(changed.at(0).at(0).toLongLong(), requested);
        QCOMPARE(box->text(), boxAfter);
    }

    void paginationBarState() {
        OpacDataPagination bar(QStringLiteral("en"));
        // A hidden widget gets its resize event only when it is shown, so the width checks at the
        // end need a visible bar.
        bar.show();
        // A page above the last one and no records, both at once: the page is limited to 5 for
        // display, while the record count is shown as given.
        bar.setPaging(7, 5, 25, 0, {10, 20, 50});
        QCOMPARE(bar.findChild<QLabel*>(QStringLiteral("opac-pagination-page"))->text(),
                 QStringLiteral("Page 5 of 5"));
        QCOMPARE(bar.findChild<QLabel*>(QStringLiteral("opac-pagination-records"))->text(),
                 QStringLiteral("0 records"));
        // The limited page 5 is the last, so there is nothing after it to go to.
        QVERIFY(!bar.findChild<QToolButton*>(QStringLiteral("opac-pagination-next"))->isEnabled());
        QSignalSpy changed(&bar, &OpacDataPagination::pageChanged);
        auto* box = bar.findChild<QLineEdit*>(QStringLiteral("opac-pagination-go-to"));
        box->setText(QStringLiteral("3"));
        bar.findChild<QToolButton*>(QStringLiteral("opac-pagination-previous"))->click();
        // One before the shown page 5. Counting from the 7 that was passed in would have requested
        // 6, a page that does not exist.
        QCOMPARE(changed.at(0).at(0).toLongLong(), 4);
        QVERIFY(box->text().isEmpty()); // every page change empties the box
        // Only digits can be typed.
        QTest::keyClicks(box, QStringLiteral("1a2"));
        QCOMPARE(box->text(), QStringLiteral("12"));
        // The boundary is tested from both sides: 620 px still has the wide layout and 619 is the
        // first narrow width.
        bar.resize(620, 200);
        test::settle();
        QVERIFY(!bar.isNarrow());
        bar.resize(619, 200);
        test::settle();
        QVERIFY(bar.isNarrow());
    }

    void confirmationDialog_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("result");
        QTest::newRow("enter right after opening cancels") << "enter" << false;
        QTest::newRow("escape cancels") << "escape" << false;
        QTest::newRow("click outside cancels") << "outside" << false;
        QTest::newRow("confirm") << "confirm" << true;
    }

    // The call that shows the dialog does not return until it is answered, so the answer is given
    // by a timer set up beforehand.
    void confirmationDialog() {
        QFETCH(QString, action);
        QFETCH(bool, result);
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool cancelHadFocus = false;
        bool timedOut = false;
        // A delay of 0 runs this at the first turn of the event loop, which comes once the wait
        // below has begun and the dialog is open.
        QTimer::singleShot(0, &window, [&] {
            OpacConfirmationDialog* dialog = OpacConfirmationDialog::current();
            if (!dialog)
                return;
            // Never leave the test waiting.
            QTimer::singleShot(3000, dialog, [dialog, &timedOut] {
                // The dialog is this timer's context object, so the timer goes away with it and
                // cannot reach a deleted dialog.
                timedOut = true;
                // -1 is neither Accepted nor Rejected; the flag, and not the result, tells a
                // timeout from a real cancel.
                dialog->done(-1);
            });
            // Read before the action, since the action closes the dialog. Enter right after
            // opening is harmless only because the focus starts on Cancel.
            cancelHadFocus = dialog->focusWidget() == dialog->cancelButton();
            if (action == QStringLiteral("enter"))
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            else if (action == QStringLiteral("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (action == QStringLiteral("outside")) // through the window, as a member clicks
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            else
                dialog->confirmButton()->click();
        });
        // Runs the event loop until the coroutine has its answer; the timer above fires in the
        // meantime.
        const bool answer = test::awaitTask(showOpacConfirmationDialog(
            &window, QStringLiteral("Delete?"), QStringLiteral("<b>gone</b>"), QStringLiteral("Delete"),
            QStringLiteral("Cancel"), OpacGlyph::DeleteOutline, true));
        QCOMPARE(answer, result);
        QVERIFY(!timedOut);
        QVERIFY(cancelHadFocus);
    }

    void confirmationDialogOutlivedByItsCaller() {
        // The page that asked is deleted while the dialog is open: the caller hears "cancel", and
        // only once the page is gone, so that its own guard stops it from touching the page.
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = new QWidget(&window);
        bool answered = false;
        // Starts as true, the opposite of what is expected, so that the false checked below must
        // come from the dialog.
        bool answer = true;
        bool pageGoneOnResume = false;
        // Captures by reference live in the lambda object and not in the coroutine's frame, so the
        // lambda must be a named variable that outlives the coroutine; calling a temporary one
        // would leave it with dangling captures.
        auto ask = [&]() -> QCoro::Task<> {
            // A guard of the kind callers keep across co_await: it turns null when the page is
            // deleted, and reading it after resuming tells which came first.
            QPointer<QWidget> self = page;
            answer = co_await showOpacConfirmationDialog(page, QStringLiteral("Renew?"), QString(),
                                                         QStringLiteral("Renew"), QStringLiteral("Cancel"),
                                                         OpacGlyph::Check);
            pageGoneOnResume = !self;
            answered = true;
        };
        // A QCoro task starts at once and runs to its first co_await, so the dialog is already
        // being opened when this returns.
        auto task = ask();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        // Only the page goes; the window stays, so the dialog has to notice the loss of the caller
        // itself.
        delete page;
        QTRY_VERIFY(answered);
        QVERIFY(!answer);
        QVERIFY(pageGoneOnResume);
    }

    void confirmationDialogShowsItsWholeText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("short") << QStringLiteral("Renew this loan?") << Qt::LeftToRight;
        QTest::newRow("long") << QStringLiteral(
                                     "The saved search \"Bengali poetry of the twentieth century\" and "
                                     "its alerts will be removed from every device you use.")
                              << Qt::LeftToRight;
        // Shaped, with a Latin title in it: it lays out a little wider than its advance.
        QTest::newRow("Arabic")
            << QString::fromUtf8(
                   "\u0645\u0648\u0639\u062f \u0625\u0639\u0627\u062f\u0629 \u00abMonsoon Ledger\u00bb "
                   "\u062d\u0627\u0644\u064a\u064b\u0627 \u0647\u0648 20/12/2026. \u0647\u0644 "
                   "\u062a\u0631\u064a\u062f \u062a\u062c\u062f\u064a\u062f\u0647 "
                   "\u0627\u0644\u0622\u0646\u061f")
            << Qt::RightToLeft;
    }
    // Builds the dialog directly, not through showOpacConfirmationDialog, so that it can be
    // measured while open without waiting for an answer.
    void confirmationDialogShowsItsWholeText() {
        QFETCH(QString, message);
        QFETCH(Qt::LayoutDirection, direction);
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(900, 600);
        window.show();
        OpacConfirmationDialog dialog(&window, QStringLiteral("Delete saved search?"), message,
                                      QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                      OpacGlyph::DeleteOutline, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const char* key : {"opac-confirm-title", "opac-confirm-message"}) {
            auto* text = dialog.findChild<QLabel*>(QString::fromLatin1(key));
            QVERIFY(text);
            // heightForWidth() gives the height the wrapped text needs at the width the label
            // really got; a lower label would cut off its last line.
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), key);
            QVERIFY(text->width() <= 420);
            QVERIFY(dialog.rect().contains(text->geometry()));
        }
        // A message that fits is shown whole, not scrolled to its first line.
        auto* body = dialog.findChild<QScrollArea*>(QStringLiteral("opac-confirm-body"));
        QVERIFY(!body->verticalScrollBar()->isVisible());
        // The message scrolls inside the body when it is too long, so a viewport at least as high
        // as its content means that nothing is hidden.
        QVERIFY(body->viewport()->height() >= body->widget()->height());
        dialog.reject();
    }

    // A dialog opens over the middle of its window, also when it is as tall as the window lets it be,
    // wherever it stood before: the toolkit's own guess is 10 px left of it and 40 px higher without a
    // window manager (the dialog is put back where that guess left it here, before it is shown).
    void confirmationDialogOpensOverItsWindow_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << QStringLiteral("Renew this loan?");
        // Six characters 833 times make 4,998, far more than the window can show, so the dialog
        // reaches its greatest height.
        QTest::newRow("5,000 characters") << QStringLiteral("Renew ").repeated(833);
    }
    void confirmationDialogOpensOverItsWindow() {
        QFETCH(QString, message);
        QWidget window;
        window.setGeometry(60, 50, 700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OpacConfirmationDialog dialog(&window, QStringLiteral("Renew?"), message, QStringLiteral("Renew"),
                                      QStringLiteral("Cancel"), OpacGlyph::Autorenew, false);
        // A dialog not yet shown has no final size; this works it out so that the move below can
        // be reckoned from it.
        dialog.adjustSize();
        // The window's centre is (409, 299). A dialog of 400 by 200 is put at (199, 159), where
        // exact centring would give (209, 199).
        dialog.move(window.geometry().center() - QPoint(dialog.width() / 2 + 10, dialog.height() / 2 + 40));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint offset = dialog.geometry().center() - window.geometry().center();
        // Two pixels are allowed because QRect::center() rounds down and a dialog with an odd size
        // has no exact middle.
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
                 qPrintable(QStringLiteral("%1 px across, %2 px down from the window's middle")
                                .arg(offset.x())
                                .arg(offset.y())));
        // The long message must make the body scroll and not make the dialog taller than its 700
        // by 500 window.
        QVERIFY(window.geometry().contains(dialog.geometry()));
        dialog.reject();
    }

    void confirmationDialogFollowsTheCallersDirection() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto* page = new QWidget(&window);
        // The dialog gets the page as parent, and the page takes its direction from the window. A
        // dialog is a window itself, and Qt gives windows the application's direction, so it has
        // to copy the caller's.
        OpacConfirmationDialog dialog(page, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("OK"),
                                      QStringLiteral("Cancel"), OpacGlyph::Check, false);
        QCOMPARE(dialog.layoutDirection(), Qt::RightToLeft);
    }

    void inlineNoticeTimer() {
        // Times are taken when the notice fires, with wide margins: tests run in parallel on a
        // loaded machine, and a late event loop must not make this fail.
        constexpr qint64 delay = 600;
        OpacInlineNotice notice(QStringLiteral("en"));
        notice.setDismissDelay(std::chrono::milliseconds(delay));
        QElapsedTimer clock;
        QList<qint64> fired;
        // The time is taken in the handler itself, so a late return from a wait below does not
        // falsify it.
        connect(&notice, &OpacInlineNotice::dismissed, &notice, [&] { fired << clock.elapsed(); });
        clock.start();
        notice.setNotice(QStringLiteral("Saved"), false);
        // Half of the delay passes before the repeat, which puts the two possible outcomes far
        // apart: about 600 ms if the timer runs on and 900 if it starts again.
        QTest::qWait(300);
        const qint64 repeatedAt = clock.elapsed();
        notice.setNotice(QStringLiteral("Saved"), false); // same: the timer runs on
        QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 5000);
        // With the repeat at 300 the limit is 300 + 540 = 840 ms: a timer that ran on fires near
        // 600 and passes, one that started again fires near 900 and fails.
        QVERIFY2(fired[0] < repeatedAt + delay * 9 / 10, qPrintable(QString::number(fired[0])));
        notice.setNotice(QStringLiteral("Failed"), true);
        QTest::qWait(300);
        const qint64 changedAt = clock.elapsed();
        notice.setNotice(QStringLiteral("Failed again"), true); // changed: a fresh delay
        QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 5000);
        // A timer that had not started again would fire about 300 ms after the change, well under
        // the 540 required. Nine tenths and not the full delay, because Qt's coarse timers may
        // fire up to 5 percent early.
        QVERIFY2(fired[1] >= changedAt + delay * 9 / 10, qPrintable(QString::number(fired[1] - changedAt)));
        // Removed before the delay: never called.
        auto* removed = new OpacInlineNotice(QStringLiteral("en"));
        // The spy is a separate object and keeps its count after the notice is deleted, so it can
        // still be read at the end.
        QSignalSpy never(removed, &OpacInlineNotice::dismissed);
        removed->setDismissDelay(std::chrono::milliseconds(50));
        removed->setNotice(QStringLiteral("x"), false);
        delete removed;
        // Twice the delay, so a timer that survived its notice would have fired by now.
        QTest::qWait(100);
        QCOMPARE(never.count(), 0);
    }

    // The first column holds JSON source, which the test parses, because the function takes a JSON
    // value and must cope with ones that are not text.
    void avatarInitial_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("initial");
        QTest::newRow("absent") << "null"
                                << "";
        QTest::newRow("blank") << R"("   ")"
                               << "";
        // A string that spells null, not the JSON null of the first row; both count as no name.
        QTest::newRow("text null") << R"("null")"
                                   << "";
        // Spaces in front are skipped and the letter is put in upper case.
        QTest::newRow("leading spaces") << R"("  rahim")"
                                        << "R";
        // The emoji and its skin tone are two code points but one visible character, so taking
        // just the first would change the picture.
        QTest::newRow("emoji with modifier") << R"("👍🏽 fan")" << QString::fromUtf8("👍🏽");
        // In a raw string the escape reaches the JSON parser as written, which makes it a
        // combining accent. The accent must stay with its letter when that is put in upper case.
        QTest::newRow("combining mark") << R"("e\u0301lan")" << QString::fromUtf8("E\u0301");
        // A number is read as its text, so 42 gives the digit 4.
        QTest::newRow("number") << "42"
                                << "4";
    }

    void avatarInitial() {
        QFETCH(QString, json);
        QFETCH(QString, initial);
        QCOMPARE(opacAvatarInitial(Json::parse(json.toStdString())), initial);
    }

    // The message of a failed load is read whole: on one line where there is room, wrapped and
    // grown in height where there is not, with the retry under it.
    void errorStateShowsItsWholeMessage() {
        // One width with room for the message on a single line and one that forces it to wrap.
        for (int width : {900, 120}) {
            ErrorState state(QStringLiteral("en"), QStringLiteral("libraryLoadError"));
            state.resize(width, 400);
            state.show();
            test::settle();
            auto* message = state.findChild<QLabel*>(QStringLiteral("opac-error-state-message"));
            auto* retry = state.findChild<QPushButton*>(QStringLiteral("opac-error-state-retry"));
            const int lineHeight = message->fontMetrics().lineSpacing();
            QVERIFY(message->height() >= message->heightForWidth(message->width()));
            // Less than two line heights means one line: that must be true at 900 px and false at
            // 120.
            QCOMPARE(message->height() < 2 * lineHeight, width == 900);
            QVERIFY(retry->y() >= message->geometry().bottom());
        }
    }

    // The label is built as HTML to mark the star, so a caller's text must be escaped or its tags
    // would act as markup.
    void requiredLabelEscapesText() {
        QVERIFY(
            opacRequiredLabelHtml(QStringLiteral("<b>Name</b>")).startsWith(QStringLiteral("&lt;b&gt;Name")));
        // The braces matter: with QString() this line would declare a function instead of a label.
        // An empty text still leaves the mark in the accessible name.
        OpacRequiredLabel empty(QString{});
        QCOMPARE(empty.accessibleName(), QStringLiteral(" *"));
    }
};

// Creates the QApplication that the widgets need and runs the class. The .moc file must be
// included after the class, because a class with Q_OBJECT that is declared in a .cpp file has no
// header from which its meta-object code would be built.
QTEST_MAIN(ComponentsTest)
#include "test_components.moc"
