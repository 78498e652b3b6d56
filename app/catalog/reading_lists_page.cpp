/*
 * Shows the member's reading lists with a form to create one and buttons to edit and delete. The
 * constructor builds the fixed widgets once; after that render() sets their state from the fields,
 * and renderLists() rebuilds the cards from `_lists`. A successful create, edit or delete does not
 * patch `_lists` but calls _load(), whose serial number makes replies to older requests void. The
 * requests run as coroutines that watch the page through a QPointer, since it may be deleted while
 * they wait. Texts depend on the language found through the widget, so they are applied again when
 * the window or language changes.
 */
#include "catalog/reading_lists_page.h"

#include "catalog/reading_list_logic.h"
#include "catalog/shelf_editor_dialog.h"
#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kPlaylistCheck = OpacGlyph(0xe065);
constexpr OpacGlyph kPlaylistAdd = OpacGlyph(0xe03b);
constexpr OpacGlyph kAdd = OpacGlyph(0xe145);
constexpr OpacGlyph kEdit = OpacGlyph(0xe3c9);
constexpr OpacGlyph kDelete = OpacGlyph(0xe872);

// Looks the language up at each call, so a text already set on a widget does not change by itself;
// _applyTexts() and the two render methods fetch it again.
QString text(const QWidget* context, const char* key) {
    return OpacStrings::get(opacLanguageOf(context), QString::fromLatin1(key));
}

QLabel* plainLabel(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    // List names come from members, so markup in a text is shown as typed and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A rounded chip with a number, in the secondary-container colours.
QLabel* countChip(QWidget* parent, const QString& key) {
    auto* chip = new QLabel(parent);
    chip->setObjectName(key);
    chip->setAlignment(Qt::AlignCenter);
    // A pill: a corner radius above half the height would be dropped by the style.
    chip->setFixedHeight(28);
    chip->setMinimumWidth(28);
    // The scheme is read inside the callback and not captured, so each run takes the colours in
    // force at that moment. The other style callbacks here do the same.
    opacFollowThemeStyle(chip, [chip] {
        const OpacColorScheme scheme = opacSchemeOf(chip);
        return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 14px; padding: 0 12px;"
                              " font-weight: 600; }")
            .arg(scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name());
    });
    return chip;
}

// The primary-container colours: the brand colour faintly over the card, the brand colour on it.
QString containerStyle(const QWidget* widget, int radius) {
    const OpacColorScheme scheme = opacSchemeOf(widget);
    return QStringLiteral("background: %1; border-radius: %2px;")
        .arg(opacBlend(scheme.primary, scheme.dark ? 0.24 : 0.14, scheme.card).name())
        .arg(radius);
}

QLabel* iconTile(QWidget* parent, OpacGlyph glyph, int size, int glyphSize, int radius) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    opacSetThemedPixmap(
        tile, glyph, [tile] { return opacSchemeOf(tile).primary; }, glyphSize);
    opacFollowThemeStyle(tile, [tile, radius] { return containerStyle(tile, radius); });
    return tile;
}

// The whole card as one button: a faint wash of the primary colour under the pointer or the focus.
class CardTarget : public QAbstractButton {
public:
    explicit CardTarget(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse()
        // test in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }
    // The button takes its size from the layout that listCard() puts into it, height for width
    // included, so a card grows when its texts wrap in a narrow column.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    // Needs a layout; hasHeightForWidth() answers false while there is none.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // Draws the wash alone; icon, texts and buttons are child widgets that paint themselves above
    // it. With both pointer and focus on the card, the stronger focus value 0.12 applies. A
    // disabled card gets no wash.
    void paintEvent(QPaintEvent*) override {
        if (!isEnabled() || !(underMouse() || hasFocus()))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(opacWithAlpha(opacSchemeOf(this).primary, hasFocus() ? 0.12 : 0.06));
        painter.drawRoundedRect(rect(), 18, 18);
    }
};

} // namespace

int ShelvesPage::columnsFor(int width) {
    // The width is the grid's, not the window's: 1000 gives three columns, 700 two and 619 one.
    return width >= 980 ? 3 : width >= 620 ? 2 : 1;
}

// Spinner, failure box and content are siblings in one layout, and render() decides which of them
// shows. All widgets must exist before the first load at the end, because that already calls
// render().
ShelvesPage::ShelvesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("shelves-page"));
    _body = pagestyle::scrollingPageContent(this);
    _layout = new QVBoxLayout(_body);
    _layout->setContentsMargins(20, 20, 20, 20);
    _layout->setSpacing(16);

    auto* spinnerBox = new QWidget(_body);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 80, 0, 0);
    auto* spinner = new OpacProgressCircle(36, spinnerBox);
    spinner->setObjectName(QStringLiteral("shelves-loading"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _spinner = spinnerBox;
    _layout->addWidget(_spinner);

    // The error state replaces the header card: its own back control keeps the way out, also when a
    // title page pushed this page with no title bar around it.
    _failure = new QWidget(_body);
    auto* failureLayout = new QVBoxLayout(_failure);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->addWidget(pagestyle::backButton(_failure, QStringLiteral("shelves-error-back"),
                                                   [this] {
                                                       // In the constructor the bare name means the
                                                       // parameter, which has been moved from; `this->`
                                                       // reaches the member. The check allows a page made
                                                       // without a way back.
                                                       if (this->onBack)
                                                           this->onBack();
                                                   }),
                             0, Qt::AlignLeading);
    _layout->addWidget(_failure);

    _content = new QWidget(_body);
    auto* content = new QVBoxLayout(_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(16);

    auto* header = new QFrame(_content);
    header->setObjectName(QStringLiteral("shelves-header"));
    header->setProperty("opacCard", true);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(14);
    headerRow->addWidget(pagestyle::backButton(header, QStringLiteral("shelves-back"), [this] {
        if (this->onBack)
            this->onBack();
    }));
    _iconTile = iconTile(header, kPlaylistCheck, 52, 28, 14);
    _iconTile->setObjectName(QStringLiteral("shelves-header-icon"));
    headerRow->addWidget(_iconTile);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* title = plainLabel(QString(), header);
    title->setObjectName(QStringLiteral("shelves-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto* intro = plainLabel(QString(), header);
    intro->setObjectName(QStringLiteral("shelves-intro"));
    opacFollowThemeStyle(
        intro, [intro] { return QStringLiteral("color: %1;").arg(opacSchemeOf(intro).mutedText.name()); });
    titles->addWidget(intro);
    headerRow->addLayout(titles, 1);
    _headerChip = countChip(header, QStringLiteral("shelves-header-count"));
    headerRow->addWidget(_headerChip);
    content->addWidget(header);

    auto* create = new QFrame(_content);
    create->setObjectName(QStringLiteral("shelves-create"));
    create->setProperty("opacCard", true);
    auto* createLayout = new QVBoxLayout(create);
    createLayout->setContentsMargins(16, 16, 16, 16);
    createLayout->setSpacing(12);
    auto* createTitle = plainLabel(QString(), create);
    createTitle->setObjectName(QStringLiteral("shelves-create-title"));
    QFont sectionFont = createTitle->font();
    sectionFont.setPixelSize(17);
    sectionFont.setWeight(QFont::DemiBold);
    createTitle->setFont(sectionFont);
    createLayout->addWidget(createTitle);
    auto* form = new QWidget(create);
    auto* flow = new OpacFlowLayout(form, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* nameBox = new QWidget(form);
    auto* nameColumn = new QVBoxLayout(nameBox);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(2);
    _name = new OpacTextField(QString(), nameBox);
    _name->setObjectName(QStringLiteral("shelves-name"));
    _name->setRequired(true);
    nameColumn->addWidget(_name);
    // One blank line below the field keeps its height when the error shows.
    _nameErrorLine = new QLabel(QStringLiteral(" "), nameBox);
    _nameErrorLine->setObjectName(QStringLiteral("shelves-name-error"));
    _nameErrorLine->setTextFormat(Qt::PlainText);
    opacFollowThemeStyle(_nameErrorLine, [this] {
        return QStringLiteral("color: %1; font-size: 12px;").arg(opacSchemeOf(this).error.name());
    });
    nameColumn->addWidget(_nameErrorLine);
    flow->addWidget(nameBox);
    connect(_name, &QLineEdit::textChanged, this, [this](const QString& value) {
        // Typing only ever takes the error away, as soon as there is more than blanks; setting it
        // is left to _create(), so an untouched or freshly cleared form does not complain.
        if (_nameError && !value.trimmed().isEmpty()) {
            _nameError = false;
            render();
        }
    });
    connect(_name, &QLineEdit::returnPressed, this, [this] {
        // Return reaches _create() without going through the button, so its disabled state would
        // not stop it; the busy flag does.
        if (!_creating)
            opacLaunch(_create(), QStringLiteral("Reading list create"));
    });
    _status = new OpacSelectField(form);
    _status->setObjectName(QStringLiteral("shelves-status"));
    _status->setMenuColor(opacSelectMenuSurface(this));
    _status->setMenuBorderRadius(opacSelectMenuBorderRadius);
    connect(_status, &OpacSelectField::changed, this, [this](const QVariant& value) {
        // `_readingStatus` is the value that counts: _create() sends it, and render() brings the
        // field back to it.
        _readingStatus = value.toString();
        // The owner's value follows the choice, so that a later reset is a change the field takes.
        _status->setValue(value);
        render();
    });
    flow->addWidget(_status);
    // The text first: the icon is then made as one beside a text.
    _createButton = new QPushButton(text(this, "createShelf"), form);
    _createButton->setObjectName(QStringLiteral("shelves-create-button"));
    _createButton->setFixedHeight(48);
    _createButton->setCursor(Qt::PointingHandCursor);
    // In a dialog an auto-default button would be pressed by Return, which the name field already
    // handles.
    _createButton->setAutoDefault(false);
    opacFollowThemeStyle(_createButton, [this] {
        return opacFilledButtonStyle(this) +
               // The sheet's minimum height stands above the fixed one: as high as the fields.
               QStringLiteral("QPushButton { border-radius: 24px; padding: 0 22px; min-height: 48px; }");
    });
    opacSetThemedIcon(
        _createButton, kAdd, [this] { return opacSchemeOf(this).onPrimary; }, 20);
    _createSpinner = new OpacButtonSpinner(_createButton, 18);
    connect(_createButton, &QPushButton::clicked, this,
            [this] { opacLaunch(_create(), QStringLiteral("Reading list create")); });
    flow->addWidget(_createButton);
    createLayout->addWidget(form);
    content->addWidget(create);

    auto* heading = new QWidget(_content);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(4, 4, 4, 0);
    auto* headingText = plainLabel(QString(), heading);
    headingText->setObjectName(QStringLiteral("shelves-heading"));
    headingText->setFont(sectionFont);
    headingRow->addWidget(headingText, 1);
    _headingChip = countChip(heading, QStringLiteral("shelves-heading-count"));
    headingRow->addWidget(_headingChip);
    content->addWidget(heading);

    _listArea = new QWidget(_content);
    _listLayout = new QVBoxLayout(_listArea);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    content->addWidget(_listArea);
    _layout->addWidget(_content);
    _layout->addStretch(1);

    // Texts and choices are set here once the language is known (the page may be made unparented).
    _applyTexts = [this, title, intro, createTitle, headingText] {
        title->setText(text(this, "shelves"));
        intro->setText(text(this, "shelvesIntro"));
        createTitle->setText(text(this, "createShelf"));
        headingText->setText(text(this, "readingLists"));
        _name->setLabel(text(this, "shelfName"));
        _status->setDecoration({text(this, "readingStatus"), {}, false, {}});
        QList<OpacSelectItem> choices;
        // The item keeps the raw status as its value. The label goes through
        // readingListStatusJson(), so the empty status becomes null and gets the text for no
        // status.
        for (const QString& value : readingListStatuses())
            choices.push_back(
                {value, readingListStatusText(opacLanguageOf(this), readingListStatusJson(value))});
        _status->setItems(choices);
        // The member's choice is set again after the items were replaced, so a change of language
        // does not lose it.
        _status->setValue(_readingStatus);
    };
    _applyTexts();
    // Opened as a route from a title the page outlives a switch of the language: its texts follow.
    opacFollowLanguage(this, [this] {
        _applyTexts();
        render();
        renderLists();
    });
    _load();
}

void ShelvesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // True at the first show, and again if the page was moved to another window. The filter then
    // moves along, and texts and cards are made anew because the language is looked up through the
    // widget's surroundings.
    if (window() != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
        _applyTexts();
        render();
        renderLists();
    }
    followWindowWidth();
}

bool ShelvesPage::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: the base class returns false, so the window still handles its own resize.
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        followWindowWidth();
    return QWidget::eventFilter(watched, event);
}

// The header's parts and the form's fields follow the window's width; the grid follows its own.
void ShelvesPage::followWindowWidth() {
    const int width = window()->width();
    _iconTile->setVisible(width >= 500);
    _headerChip->setVisible(width >= 420);
    // The box around the field is sized, not the field, so the error line below shares its width.
    // A window of 300 gives 220 to name and status alike; one of 1000 gives 280 and 240; below 260
    // both stay at 180.
    _name->parentWidget()->setFixedWidth(qBound(180, width - 80, 280));
    _status->setFixedWidth(qBound(180, width - 80, 240));
    _status->setMenuMaxHeight(opacSelectMenuMaxHeight(this));
}

// Starts a fresh request, also while an earlier one is running: raising the serial makes the
// earlier reply void. Lists already loaded stay in view meanwhile, because render() shows the
// spinner only while there are none.
void ShelvesPage::_load() {
    _loadState = Load::Waiting;
    const int serial = ++_loadSerial;
    render();
    opacLaunch(load(serial), QStringLiteral("Reading lists"));
}

QCoro::Task<> ShelvesPage::load(int serial) {
    QPointer<ShelvesPage> self(this);
    OpacApi* client = api;
    // Stays empty when the request throws; that is how the code after the wait tells failure from
    // an answer.
    std::optional<Json> reply;
    try {
        reply = co_await client->get(QStringLiteral("/shelves"));
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading lists"), error),
                   QStringLiteral("Reading lists"));
    }
    // With two loads running, the reply to serial 1 is dropped once `_loadSerial` is 2, even if it
    // arrives last. The same holds for its failure, which is logged but does not replace the newer
    // state.
    if (!self || serial != self->_loadSerial)
        co_return;
    if (reply) {
        self->_loadState = Load::Answered;
        Json lists = Json::array();
        // An element that is not an object becomes an empty one. It still counts in the chips and
        // gets a card, but without an id that card cannot be opened.
        for (const Json& list : jsonList(*reply, "items"))
            lists.push_back(list.is_object() ? list : Json::object());
        self->_lists = std::move(lists);
        self->renderLists();
    } else {
        // `_lists` keeps what an earlier load gave; render() hides it while the state is Failed,
        // and a retry shows it again during the wait.
        self->_loadState = Load::Failed;
    }
    self->render();
}

// Brings the fixed widgets in line with the fields and can be called at any time after
// construction. It leaves the cards alone: whoever changes `_lists` or the language calls
// renderLists() as well.
void ShelvesPage::render() {
    const bool failed = _loadState == Load::Failed;
    // Failure beats old lists, and old lists beat the spinner. So a first load shows the spinner,
    // a reload keeps the cards, and a failed reload shows the error alone.
    const bool showLists = !failed && _lists.has_value();
    _spinner->setVisible(!failed && !showLists);
    _content->setVisible(showLists);
    _failure->setVisible(failed);
    QWidget* error = _failure->findChild<ErrorState*>(QStringLiteral("shelves-error"));
    // The error view is made when first needed and found again by its name, so repeated calls
    // while failed do not stack up copies.
    if (failed && !error) {
        _failure->layout()->addWidget(
            opacLoadErrorState(this, _failure, QStringLiteral("shelves-error"), [this] { _load(); }));
    } else if (!failed && error) {
        // deleteLater() waits for the event loop, so the view is hidden first to vanish at once.
        error->hide();
        error->deleteLater();
    }

    const QString count = QString::number(_lists ? _lists->size() : 0);
    _headerChip->setText(count);
    _headingChip->setText(count);
    _name->setEnabled(!_creating);
    _status->setEnabled(!_creating);
    // After a list was created `_readingStatus` is empty while the field still holds the old
    // choice; this puts it back. Equal values are left alone.
    if (_status->currentValue().toString() != _readingStatus)
        _status->setValue(_readingStatus);
    _nameErrorLine->setText(_nameError ? text(this, "requiredField") : QStringLiteral(" "));
    _createButton->setEnabled(!_creating);
    _createButton->setText(text(this, _creating ? "creatingShelf" : "createShelf"));
    _createSpinner->setBusy(_creating, opacSchemeOf(this).onPrimary);
}

void ShelvesPage::renderLists() {
    // Cards are not updated in place: each call drops them all and builds new ones, so nothing may
    // keep a pointer to a card across a reload.
    opacClearLayout(_listLayout);
    if (!_lists)
        return;
    // An answered but empty list gets a hint in place of the grid. Before the first answer
    // `_lists` has no value, and the area stays blank.
    if (_lists->empty()) {
        auto* empty = new QFrame(_listArea);
        empty->setObjectName(QStringLiteral("shelves-empty"));
        empty->setProperty("opacCard", true);
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(24, 32, 24, 32);
        column->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setAlignment(Qt::AlignCenter);
        opacSetThemedPixmap(
            icon, kPlaylistAdd, [icon] { return opacSchemeOf(icon).primary; }, 44);
        column->addWidget(icon);
        auto* title = plainLabel(text(this, "noShelves"), empty);
        title->setAlignment(Qt::AlignCenter);
        QFont bold = title->font();
        bold.setPixelSize(17);
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        column->addWidget(title);
        auto* help = plainLabel(text(this, "noShelvesHelp"), empty);
        help->setAlignment(Qt::AlignCenter);
        opacFollowThemeStyle(
            help, [help] { return QStringLiteral("color: %1;").arg(opacSchemeOf(help).mutedText.name()); });
        column->addWidget(help);
        _listLayout->addWidget(empty);
        return;
    }
    auto* grid = new OpacTileGrid(_listArea);
    grid->setObjectName(QStringLiteral("shelves-grid"));
    grid->setColumns(&ShelvesPage::columnsFor);
    grid->setSpacing(12, 12);
    for (const Json& list : *_lists)
        grid->addTile(listCard(list, grid));
    _listLayout->addWidget(grid);
}

// Builds one card: a frame with a CardTarget filling it, and icon, texts, badge and buttons laid
// out inside that target. The id goes into the object names, so each listed title set can be found
// by it.
QWidget* ShelvesPage::listCard(const Json& list, QWidget* parent) {
    const QString id = jsonText(list, "id");
    const QString lang = opacLanguageOf(this);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("shelf-card-") + id);
    card->setProperty("opacCard", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    auto* target = new CardTarget(card);
    target->setObjectName(QStringLiteral("shelf-open-") + id);
    // A list without an id cannot be named in a path: it is shown, but not opened nor deleted.
    target->setEnabled(!id.isEmpty());
    target->setAccessibleName(opacOutsideText(jsonText(list, "name")));
    // The list is captured by value, because a reload replaces `_lists`; the handlers of the edit
    // and delete buttons do the same.
    connect(target, &QAbstractButton::clicked, this,
            [this, list] { opacLaunch(_edit(list), QStringLiteral("Reading list editor")); });
    cardLayout->addWidget(target);
    auto* row = new QHBoxLayout(target);
    row->setContentsMargins(14, 14, 10, 14);
    row->setSpacing(12);
    row->addWidget(iconTile(target, pagestyle::kBookmarks, 44, 22, 22), 0, Qt::AlignTop);

    const std::int64_t count = readingListItemCount(list);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* name = new OpacElidedText(opacOutsideText(jsonText(list, "name")), 1, target);
    name->setObjectName(QStringLiteral("shelf-name-") + id);
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    bold.setPixelSize(16);
    name->setFont(bold);
    texts->addWidget(name);
    // Both texts go in with a single arg() call, which fills the markers in one pass. With two
    // calls, a marker occurring in the first text would be taken for a place to fill.
    auto* line = new OpacElidedText(QStringLiteral("%1 %2 · %3")
                                        .arg(count)
                                        .arg(OpacStrings::get(lang, QStringLiteral("itemsLabel")),
                                             readingListStatusText(lang, jsonMember(list, "reading_status"))),
                                    2, target);
    line->setObjectName(QStringLiteral("shelf-summary-") + id);
    QFont small = line->font();
    small.setPixelSize(13);
    line->setFont(small);
    opacFollowTheme(line, [line] { line->setColor(opacSchemeOf(line).mutedText); });
    texts->addWidget(line);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto* side = new QVBoxLayout();
    side->setSpacing(4);
    // A round badge holds a few digits; the summary beside it gives the whole count.
    auto* badge = new QLabel(count > 999 ? QStringLiteral("999+") : QString::number(count), target);
    badge->setObjectName(QStringLiteral("shelf-count-") + id);
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumSize(28, 28);
    opacFollowThemeStyle(badge, [badge] {
        const OpacColorScheme scheme = opacSchemeOf(badge);
        return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 14px; padding: 0 8px;"
                              " font-weight: 700; font-size: 12px; }")
            .arg(scheme.primary.name(), scheme.onPrimary.name());
    });
    side->addWidget(badge, 0, Qt::AlignTrailing);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    // The buttons are children lying on the target and take their own clicks, so pressing delete
    // does not open the editor too.
    if (!id.isEmpty()) {
        auto* edit =
            pagestyle::iconButton(target, QStringLiteral("shelf-edit-") + id, kEdit, text(this, "edit"), 20);
        edit->setFixedSize(36, 36);
        connect(edit, &QToolButton::clicked, this,
                [this, list] { opacLaunch(_edit(list), QStringLiteral("Reading list editor")); });
        buttons->addWidget(edit);
        // A default list can be edited but is offered no delete button.
        if (!jsonFlag(list, "is_default")) {
            auto* remove = pagestyle::iconButton(target, QStringLiteral("shelf-delete-") + id, kDelete,
                                                 text(this, "delete"), 20,
                                                 [target] { return opacSchemeOf(target).error; });
            remove->setFixedSize(36, 36);
            connect(remove, &QToolButton::clicked, this,
                    [this, list] { opacLaunch(_delete(list), QStringLiteral("Reading list delete")); });
            buttons->addWidget(remove);
        }
    }
    side->addLayout(buttons);
    side->addStretch(1);
    row->addLayout(side);
    return card;
}

// Checks the name, locks the form, posts the list and then either empties the form and reloads, or
// reports the failure. The form is released in both cases.
QCoro::Task<> ShelvesPage::_create() {
    if (_creating)
        co_return;
    const QString name = _name->text().trimmed();
    // Blanks alone count as empty, since the name was trimmed. Nothing is sent then, and the field
    // gets the focus.
    if (name.isEmpty()) {
        _nameError = true;
        render();
        _name->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    _nameError = false;
    // Set before the first wait, so no second call can slip in between the test at the top and
    // this line. render() then disables the form and starts the button's spinner.
    _creating = true;
    render();
    QPointer<ShelvesPage> self(this);
    OpacApi* client = api;
    // Built before the wait, so the request carries the values of the moment it was started.
    const Json body = shelfCreateBody(name, _readingStatus);
    std::optional<QString> failure;
    try {
        co_await client->post(QStringLiteral("/shelves"), body);
    } catch (const std::exception& error) {
        failure = opacErrorText(error, text(this, "shelfActionFailed"));
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading list create"), error),
                   QStringLiteral("Reading list create"));
    }
    if (!self)
        co_return;
    // The form is emptied only on success; after a failure the name and status stay for another
    // try.
    if (!failure) {
        self->_name->clear();
        // Cleared before _load(), whose render() hands the empty value to the select field.
        self->_readingStatus.clear();
        self->_load();
    } else {
        opacPlainSnackBar(self, *failure);
    }
    // The form is free again once the post has ended; it does not wait for the reload just
    // started.
    self->_creating = false;
    self->render();
}

// Takes the list by value: the coroutine owns its copy, which lasts while the editor is open even
// if the cards are rebuilt.
QCoro::Task<> ShelvesPage::_edit(Json list) {
    const QString id = jsonText(list, "id");
    if (id.isEmpty())
        co_return;
    QPointer<ShelvesPage> self(this);
    const QString lang = opacLanguageOf(this);
    opacLaunch(OpacDiagnostics::log(QStringLiteral("Reading list editor requested shelf_id=") + id),
               QStringLiteral("Reading list editor"));
    const bool changed = co_await editOpacReadingList(this, api, std::move(list));
    // An editor closed without a change leaves the page as it is and sends no new request.
    if (!changed || !self)
        co_return;
    self->_load();
    opacPlainSnackBar(self, OpacStrings::get(lang, QStringLiteral("shelfSaved")));
}

// Asks first and sends the request only after a yes. Like _edit(), it ends at once for a list
// without an id, which no path could name.
QCoro::Task<> ShelvesPage::_delete(Json list) {
    const QString id = jsonText(list, "id");
    if (id.isEmpty())
        co_return;
    QPointer<ShelvesPage> self(this);
    OpacApi* client = api;
    const bool confirmed = co_await showOpacConfirmationDialog(
        this, text(this, "deleteShelf"),
        text(this, "deleteShelfConfirm")
            .replace(QStringLiteral("{name}"), opacOutsideText(jsonText(list, "name"))),
        text(this, "delete"), text(this, "cancel"), OpacGlyph::DeleteOutline, true);
    // Covers a refusal as well as a page that went away while the question stood open.
    if (!confirmed || !self)
        co_return;
    std::optional<QString> failure;
    try {
        co_await client->deleteRequest(opacShelfPath(id));
    } catch (const std::exception& error) {
        failure = opacErrorText(error, text(this, "shelfActionFailed"));
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Reading list delete"), error),
                   QStringLiteral("Reading list delete"));
    }
    if (!self)
        co_return;
    // After a failure `_lists` is untouched, so the card stays. After success the lists are
    // fetched again, which also brings the count chips up to date.
    if (failure)
        opacPlainSnackBar(self, *failure);
    else
        self->_load();
}

} // namespace opac
