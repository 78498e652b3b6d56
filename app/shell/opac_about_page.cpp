/*
 * Builds the About page as a set of cards in one pass and fills in two late values afterwards. The
 * constructor keeps the settings and queues one call, which runs render() and then _load().
 * render() makes the widgets and leaves the version and log path labels on the placeholder held in
 * the members; _load() reads the real values, stores them and rewrites those two labels. Clicks
 * leave the page through the callbacks given to the constructor or start a task with opacLaunch().
 */
#include "shell/opac_about_page.h"

#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "opac_build_settings.h"
#include "shell/home_shell_style.h"
#include "widgets/opac_navigation_style.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// `pixelSize` 0: the toolkit's text size.
QLabel* label(const QString& text, QWidget* parent, int pixelSize = 0, int weight = -1) {
    // Plain text format is set because names and contact details from the library's data are shown
    // with this, and markup in them must appear as typed. With word wrap on, the height depends on
    // the width, which CardHolder passes on to the grid.
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    pagestyle::alignToLayoutStart(l);
    QFont font = l->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    return l;
}

// Returns a card with its title in place and hands out, through `body`, the layout that already
// holds the title, so whatever the caller adds lands below it. `body` is written without a check
// and must not be null.
QFrame* infoCard(const QString& title, QWidget* parent, QVBoxLayout** body) {
    auto* card = new QFrame(parent);
    card->setProperty("opacCard", true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    column->addWidget(label(title, card, 18, 800));
    *body = column;
    return card;
}

QPushButton* outlinedButton(OpacGlyph glyph, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    opacSetThemedIcon(
        button, glyph, [button] { return opacPrimary(button); }, 18);
    button->setProperty("opacShellButton", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A card wraps its height to its width, so the flow can size rows.
class CardHolder : public QWidget {
public:
    explicit CardHolder(QWidget* card) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(card);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // The layout is installed in the constructor, so it is there for every call. A narrower `w`
    // wraps the labels into more lines and gives a greater height.
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }
};

} // namespace

// The order is that of the rows on the page: five keys with the digital library on, four without
// it. render() uses each key to look up the row's text and as the end of its object name, so a new
// key needs a text of its own.
QStringList OpacAboutPage::usageKeys(const Json& features) {
    QStringList keys{QStringLiteral("search"), QStringLiteral("currentLoans"), QStringLiteral("holds")};
    if (opacFeatureEnabled(features, "digitalLibrary", false))
        keys << QStringLiteral("digitalLibrary");
    keys << QStringLiteral("readingRoom");
    return keys;
}

OpacAboutPage::OpacAboutPage(std::function<void()> onBack, Json branding, Json tenant, Json features,
                             std::function<void()> onOpenLibrary, std::function<void()> onOpenContact,
                             QWidget* parent)
    : QWidget(parent), _onBack(std::move(onBack)), _branding(std::move(branding)), _tenant(std::move(tenant)),
      _features(std::move(features)), _onOpenLibrary(std::move(onOpenLibrary)),
      _onOpenContact(std::move(onOpenContact)) {
    setObjectName(QStringLiteral("about-page"));
    // Built once the page stands in the shell, so that it reads the shell's language.
    QPointer<OpacAboutPage> self(this);
    // A zero timer fires once control is back in the event loop, and having `this` as context
    // drops it if the page is destroyed first. render() has to run before _load(), which writes
    // into labels that render() creates.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->render();
            self->_load();
        }
    });
}

void OpacAboutPage::_load() {
    try {
        // Both values are read into locals before either member changes, so an exception from
        // file() leaves both members at their placeholder. A version of 1.4.2 with build number 57
        // becomes 1.4.2+57.
        const QString version =
            QString::fromUtf8(build::kVersion) + QLatin1Char('+') + QString::fromUtf8(build::kBuildNumber);
        const QString path = OpacDiagnostics::file();
        _version = version;
        _logPath = path;
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Platform"), error), QStringLiteral("Platform"));
        return;
    }
    if (_versionLabel)
        _versionLabel->setText(versionLine());
    if (_logLabel)
        _logLabel->setText(_logPath);
}

QString OpacAboutPage::versionLine() const {
    // Isolated so that right-to-left text does not reorder "1.4.2+57" (in whatever direction the
    // page is when the line is made).
    const QString version = QChar(0x2066) + _version + QChar(0x2069);
    // The label and colon stay outside the isolate: U+2066 opens a left-to-right run and U+2069
    // closes it, so just the version has a fixed direction. Before _load() the placeholder is
    // wrapped the same way.
    return OpacStrings::get(opacLanguageOf(this), QStringLiteral("aboutVersion")) + QStringLiteral(": ") +
           version;
}

void OpacAboutPage::render() {
    const QString language = opacLanguageOf(this);
    // Captures `language` by reference, so it must stay inside this method; the click handlers
    // below do not take it along.
    auto text = [&](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    // Names of any length are shown up to a length a card can lay out at once.
    constexpr qsizetype kShownName = 300;
    // Trimming comes before the cut, so leading blanks do not use up the 300, and a name of blanks
    // alone counts as empty and is left out below.
    const QString tenantName = opacBoundedText(jsonText(_tenant, "name").trimmed(), kShownName);
    QString appName = opacBoundedText(jsonText(_branding, "appName").trimmed(), kShownName);
    if (appName.isEmpty())
        appName = QStringLiteral("Korrin Vellora OPAC");
    const Json& contact = jsonObject(_branding, "contact");

    QWidget* content = shellstyle::scrollingPageContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(shellstyle::backButton(content, QStringLiteral("about-page-back"), _onBack));
    heading->addWidget(label(text("aboutDiagnostics"), content, 28, 800), 1);
    column->addLayout(heading);

    auto* flow = new OpacTileGrid(content);
    flow->setObjectName(QStringLiteral("about-cards"));
    flow->setSpacing(16, 16);
    flow->setColumns([](int width) { return width >= 760 ? 2 : 1; });
    QVBoxLayout* body = nullptr;

    // `body` is overwritten by each infoCard() call, so a card's rows have to be added before the
    // next card is made.
    QFrame* system = infoCard(text("aboutSystemInformation"), content, &body);
    system->setObjectName(QStringLiteral("about-system-card"));
    auto* app = label(appName, system, 15, 800);
    app->setObjectName(QStringLiteral("about-app-name"));
    body->addWidget(app);
    if (!tenantName.isEmpty()) {
        auto* tenant = label(tenantName, system);
        tenant->setObjectName(QStringLiteral("about-tenant-name"));
        body->addWidget(tenant);
    }
    _versionLabel = label(versionLine(), system);
    _versionLabel->setObjectName(QStringLiteral("about-version"));
    body->addWidget(_versionLabel);
    body->addStretch(1);
    flow->addTile(new CardHolder(system));

    QFrame* overview = infoCard(text("aboutOverview"), content, &body);
    overview->setObjectName(QStringLiteral("about-overview-card"));
    body->addWidget(label(text("aboutOverviewText"), overview));
    for (const QString& key : usageKeys(_features)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel(overview);
        opacSetThemedPixmap(
            icon, OpacGlyph::CheckCircleOutline, [this] { return opacPrimary(this); }, 18);
        row->addWidget(icon);
        auto* item = label(OpacStrings::get(language, key), overview);
        item->setObjectName(QStringLiteral("about-usage-") + key);
        row->addWidget(item, 1);
        body->addLayout(row);
    }
    flow->addTile(new CardHolder(overview));

    QFrame* support = infoCard(text("aboutSupport"), content, &body);
    support->setObjectName(QStringLiteral("about-support-card"));
    for (const char* field : {"email", "phone"}) {
        const QString value = opacBoundedText(jsonText(contact, field).trimmed(), kShownName);
        if (value.isEmpty())
            continue;
        auto* line = label(value, support);
        line->setObjectName(QStringLiteral("about-support-") + QString::fromLatin1(field));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addWidget(line);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (_onOpenContact) {
        auto* contactButton = outlinedButton(shellstyle::kContactSupport, text("contact"), support);
        contactButton->setObjectName(QStringLiteral("about-open-contact"));
        connect(contactButton, &QPushButton::clicked, this, [this] { _onOpenContact(); });
        buttons->addWidget(contactButton);
    }
    auto* hours = outlinedButton(shellstyle::kClock, text("libraryHours"), support);
    hours->setObjectName(QStringLiteral("about-open-hours"));
    // The button stays even without a callback, so the check is made at the click; the contact
    // button above exists only with its callback and calls it directly.
    connect(hours, &QPushButton::clicked, this, [this] {
        if (_onOpenLibrary)
            _onOpenLibrary();
    });
    buttons->addWidget(hours);
    buttons->addStretch(1);
    body->addLayout(buttons);
    body->addStretch(1);
    flow->addTile(new CardHolder(support));

    QFrame* usage = infoCard(text("aboutUsage"), content, &body);
    usage->setObjectName(QStringLiteral("about-usage-card"));
    body->addWidget(label(text("aboutUsageText"), usage));
    // Each arg() fills the lowest placeholder left, so the order is text, year, name. The name
    // goes in last, which keeps a "%1" inside it from being taken for a placeholder.
    auto* copyright = label(QStringLiteral("%1 © %2 %3")
                                .arg(text("aboutCopyright"))
                                .arg(QDate::currentDate().year())
                                .arg(tenantName.isEmpty() ? appName : tenantName),
                            usage);
    copyright->setObjectName(QStringLiteral("about-copyright"));
    body->addWidget(copyright);
    body->addStretch(1);
    flow->addTile(new CardHolder(usage));
    column->addWidget(flow);

    // Added to the column and not to the grid, so this card has a row to itself whatever the
    // number of grid columns.
    QFrame* log = infoCard(text("aboutDiagnosticLog"), content, &body);
    log->setObjectName(QStringLiteral("about-log-card"));
    _logLabel = label(_logPath, log);
    _logLabel->setObjectName(QStringLiteral("about-log-path"));
    _logLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(_logLabel);
    auto* open = new QPushButton(text("aboutOpenLogFolder"), log);
    opacSetThemedIcon(
        open, shellstyle::kFolderOpen, [open] { return opacColorScheme(opacIsDark(open)).onPrimary; }, 18);
    open->setObjectName(QStringLiteral("about-open-log-folder"));
    open->setProperty("opacShellFilled", true);
    open->setCursor(Qt::PointingHandCursor);
    connect(open, &QPushButton::clicked, this, [] {
        // The lambda captures nothing, because the closure is a temporary that is gone while the
        // coroutine may still be suspended; a capture would dangle. The log entry is awaited
        // first, so it is done before the folder opens, and an exception from it skips the
        // opening.
        opacLaunch(
            []() -> QCoro::Task<> {
                co_await OpacDiagnostics::log(QStringLiteral("About: Open log folder selected"));
                co_await OpacDiagnostics::openFolder();
            }(),
            QStringLiteral("Platform"));
    });
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(open);
    openRow->addStretch(1);
    body->addLayout(openRow);
    column->addWidget(log);
    column->addStretch(1);
}

} // namespace opac
