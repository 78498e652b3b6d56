// Holds the one-way rule between the folders of app/: shell -> the subsystems -> widgets -> core ->
// engine. A file may include its own layer or one beneath it, never one above. The subsystems
// (catalog, account, digital, services, update) meet only through the pages and routines that other
// subsystems open by contract, listed below, and only downward, in the order of kSubsystems; their
// non-screen logic, which CMake puts in opac_core, counts as core for the subsystems, but app/core
// itself includes no subsystem.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

enum Layer { Engine = 0, Core = 1, Widgets = 2, Subsystem = 3, Shell = 4, Entry = 5 };

// The subsystems from the top down. One includes the contract screens of those beneath it only (the
// account and the digital library show the catalogue's book components, the title page opens member
// services), so that no two depend on each other; a page that opens one above it asks the route
// layer (the title page gets the digital reader through opacMakeReader).
const QStringList kSubsystems{"update", "account", "digital", "catalog", "services"};

// Headers of one subsystem that another may include: what the others open or call by contract.
const QSet<QString> kContracts{
    "account/account_page.h",
    "account/card_page.h",
    "account/notifications_page.h",
    "catalog/book_components.h",
    "catalog/catalog_detail_page.h",
    "catalog/reading_lists_page.h",
    "digital/digital_access_url.h",
    "digital/digital_cache.h",
    "digital/digital_library_page.h",
    "services/join_library_page.h",
    "services/library_page.h",
    "services/member_services_page.h",
    "services/reading_room_reservation_page.h",
    "update/opac_software_update_page.h",
};

// Files of the subsystem folders that CMake builds into opac_core: the target_sources(opac_core ...)
// lists of their CMakeLists.txt.
QSet<QString> coreFiles(const QDir& app) {
    QSet<QString> files;
    static const QRegularExpression block(QStringLiteral(R"(target_sources\s*\(\s*opac_core\b([^)]*)\))"));
    for (const QString& folder : kSubsystems) {
        QFile cmake(app.filePath(folder + "/CMakeLists.txt"));
        if (!cmake.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(cmake.readAll());
        for (auto it = block.globalMatch(text); it.hasNext();) {
            for (const QString& word :
                 it.next().captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
                if (word.endsWith(".h") || word.endsWith(".cpp"))
                    files.insert(folder + "/" + word);
            }
        }
    }
    return files;
}

struct Place {
    Layer layer;
    QString subsystem;
};

// Where a file of app/ (relative path) stands.
Place placeOf(const QString& path, const QSet<QString>& core) {
    const QString folder = path.section('/', 0, 0);
    if (!path.contains('/'))
        return {Entry, {}};
    if (folder == "core" || core.contains(path))
        return {Core, {}};
    if (folder == "widgets")
        return {Widgets, {}};
    if (folder == "shell")
        return {Shell, {}};
    if (kSubsystems.contains(folder))
        return {Subsystem, folder};
    return {Engine, {}};
}

const char* layerName(Layer layer) {
    switch (layer) {
    case Engine:
        return "engine";
    case Core:
        return "core";
    case Widgets:
        return "widgets";
    case Subsystem:
        return "a subsystem";
    case Shell:
        return "shell";
    case Entry:
        return "the module entry";
    }
    return "";
}

} // namespace

// Every include of app/ that points upward (or sideways into another subsystem's screens), as
// "file:line: text".
QStringList layerViolations(const QString& appRoot) {
    const QDir app(appRoot);
    const QSet<QString> core = coreFiles(app);
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    static const QRegularExpression widgetsHeader(QStringLiteral(
        R"(^\s*#\s*include\s*<(QtWidgets/|QWidget|QLabel|QDialog|QApplication|QPushButton|QLayout|QBoxLayout|QScrollArea|QLineEdit))"));
    QStringList faults;
    QDirIterator it(appRoot, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << app.relativeFilePath(it.next());
    paths.sort();
    for (const QString& path : paths) {
        const Place from = placeOf(path, core);
        QFile file(app.filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNumber;
            const QString where = QStringLiteral("app/%1:%2: ").arg(path).arg(lineNumber);
            if (from.layer == Core && widgetsHeader.match(line).hasMatch()) {
                faults << where + "core includes Qt Widgets: " + line;
                continue;
            }
            const auto m = include.match(line);
            if (!m.hasMatch())
                continue;
            QString target = m.captured(1);
            // As the compiler does: the including file's folder first, then the root of app/. A name
            // found in neither is the engine's, a generated header or a system one.
            const QString besides = QDir::cleanPath(QFileInfo(path).path() + "/" + target);
            if (QFileInfo::exists(app.filePath(besides)))
                target = besides;
            else if (!QFileInfo::exists(app.filePath(target)))
                continue;
            if (target.startsWith(".."))
                continue;
            const Place to = placeOf(target, core);
            // The client and the other shared logic of app/core know no subsystem: subsystems hook
            // themselves in from above.
            if (path.startsWith("core/") && kSubsystems.contains(target.section('/', 0, 0))) {
                faults << where + "core includes a subsystem's logic: " + line;
                continue;
            }
            if (to.layer > from.layer) {
                faults << where + QStringLiteral("%1 includes %2 above it: %3")
                                      .arg(layerName(from.layer), layerName(to.layer), line);
            } else if (from.layer == Subsystem && to.layer == Subsystem && from.subsystem != to.subsystem) {
                if (!kContracts.contains(target))
                    faults << where + QStringLiteral("%1 includes a screen of %2 that is no contract: %3")
                                          .arg(from.subsystem, to.subsystem, line);
                else if (kSubsystems.indexOf(to.subsystem) < kSubsystems.indexOf(from.subsystem))
                    faults << where + QStringLiteral("%1 includes a screen of %2 above it: %3")
                                          .arg(from.subsystem, to.subsystem, line);
            }
        }
    }
    return faults;
}

class TestLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appKeepsTheOneWayRule() {
        const QStringList faults = layerViolations(qEnvironmentVariable("OPAC_SOURCE_DIR") + "/app");
        if (!faults.isEmpty())
            QFAIL(qPrintable("\n" + faults.join('\n')));
    }

    void fixtureFaultsAreNamedWithTheirLines() {
        const QStringList faults =
            layerViolations(qEnvironmentVariable("OPAC_SOURCE_DIR") + "/tests/layers/fixture/app");
        const QStringList expected{
            "app/catalog/page.cpp:2: catalog includes a screen of services that is no contract: "
            "#include \"services/private_form.h\"",
            "app/catalog/page.cpp:3: a subsystem includes shell above it: #include \"shell/root.h\"",
            "app/core/logic.cpp:2: core includes Qt Widgets: #include <QLabel>",
            "app/core/logic.cpp:3: core includes widgets above it: #include \"widgets/field.h\"",
            "app/core/logic.cpp:5: core includes a subsystem's logic: #include \"catalog/rules.h\"",
            "app/services/requests.cpp:1: services includes a screen of catalog above it: "
            "#include \"catalog/catalog_detail_page.h\"",
            "app/widgets/field.h:2: widgets includes shell above it: #include \"../shell/root.h\"",
        };
        QCOMPARE(faults, expected);
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
