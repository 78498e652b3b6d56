// Names from the backend on every kind of control that reads "&" as a mnemonic: each shows the
// name as it is, takes no Alt shortcut from it, and renders no markup (nor does a tooltip).
#include "catalog/catalog_shelf_picker.h"
#include "catalog/saved_search_card.h"
#include "core/opac_display.h"
#include "opac_test_util.h"
#include "services/library_page_parts.h"
#include "services/reading_room_widgets.h"
#include "shell/opac_profile_menu.h"
#include "test_support.h"
#include "widget_test_util.h"
#include "widgets/opac_header_select.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_select_field.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace opac;

namespace {

// What a button shows: a single "&" would be hidden and become a shortcut, "&&" shows one "&".
QString shown(const QAbstractButton* button) {
    if (!button)
        return QStringLiteral("<no control>");
    const QString text = button->text();
    if (!QKeySequence::mnemonic(text).isEmpty())
        return QStringLiteral("<shortcut ") + QKeySequence::mnemonic(text).toString() + QStringLiteral("> ") +
               text;
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

class TestOutsideNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::isolateTestEnvironment(); }

    void namesShowAsTheyAre_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersands") << QStringLiteral("Tom&Jerry & Co");
        QTest::newRow("markup") << QStringLiteral("<b>Quiet</b> room &amp; <i>more</i>");
        // The direction override is dropped, as from every outside text; the rest stays.
        QTest::newRow("direction override") << QString::fromUtf16(u"Annex \u202Egpj.exe & Co");
    }
    void namesShowAsTheyAre() {
        QFETCH(QString, name);
        const QString expected = opacOutsideText(name);
        QWidget window;
        window.resize(700, 500);
        auto* layout = new QVBoxLayout(&window);

        // Library, room and service-library selects (pages hand them the cleaned name).
        auto* field = new OpacSelectField(&window);
        field->setItems({{1, opacOutsideText(name)}, {2, QStringLiteral("Other")}});
        field->setValue(1);
        layout->addWidget(field);
        // The header's library select.
        auto* header = new OpacHeaderSelect(OpacHeaderSelectOptions{}, &window);
        header->setItems({{QStringLiteral("7"), opacOutsideText(name)}});
        header->setValue(QStringLiteral("7"));
        layout->addWidget(header);
        // A saved search's chip (given the raw name), a reading-room place chip and a library's fact chip.
        auto* chip = new SavedSearchChip(
            name, [] {}, [] {}, QStringLiteral("Delete"), &window);
        layout->addWidget(chip);
        QPushButton* place = readingRoomChip(opacOutsideText(name), &window, true);
        layout->addWidget(place);
        auto* fact = new LibraryFactChip(OpacGlyph::MenuBook, opacOutsideText(name), QUrl(), &window);
        layout->addWidget(fact);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(shown(field->trigger()), expected);
        QCOMPARE(shown(header->trigger()), expected);
        QCOMPARE(shown(chip->applyButton()), expected);
        QCOMPARE(shown(place), expected);
        QCOMPARE(shown(fact), expected);
        QCOMPARE(test::shownToolTip(fact), expected);
        field->trigger()->click();
        QTRY_VERIFY(field->isMenuOpen());
        QCOMPARE(shown(field->itemRow(0)), expected);
        field->menu()->close();
        header->trigger()->click();
        QTRY_VERIFY(header->isMenuOpen());
        QCOMPARE(shown(header->itemRow(0)), expected);
        header->menu()->close();

        // A reading list in a title's list picker.
        const Json lists = {
            {"items", {{{"id", 4}, {"name", name.toStdString()}, {"contains_catalog", true}}}},
            {"pagination", {{"page", 1}, {"perPage", 20}, {"total", 1}, {"lastPage", 1}}}};
        auto* picker = new CatalogShelfPicker([lists](int) -> QCoro::Task<Json> { co_return lists; },
                                              [](QString, QWidget*) -> QCoro::Task<bool> { co_return true; },
                                              {}, &window);
        picker->show();
        QAbstractButton* choice = nullptr;
        QTRY_VERIFY((choice = picker->findChild<QAbstractButton*>(QStringLiteral("shelf-choice-4"))));
        QCOMPARE(shown(choice), expected);
    }

    // The profile menu's entries are buttons too.
    void profileEntries() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        OpacProfileMenuOptions options;
        options.name = QStringLiteral("A & B");
        options.accountLabel = QStringLiteral("Account & card");
        options.signOutLabel = QStringLiteral("Sign out");
        auto* menu = new OpacProfileMenu(options, new QWidget, &window);
        layout->addWidget(menu);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        menu->trigger()->click();
        QTRY_VERIFY(menu->isMenuOpen());
        QCOMPARE(shown(menu->itemRow(0)), QStringLiteral("Account & card"));
        menu->menu()->close();
    }
};

QTEST_MAIN(TestOutsideNames)
#include "test_outside_names.moc"
