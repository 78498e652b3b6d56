/*
 * Looks up screen texts by language and key and fills placeholders in them. The first look-up
 * loads the resources into one static set of hash tables, which is not changed afterwards; `find`
 * returns pointers into it, so they stay valid. `OpacStrings::get` normalises the language,
 * searches that language, then English, and finally returns the key itself. Unreadable or
 * malformed resources become empty tables, so a look-up falls through instead of failing.
 */
#include "core/opac_strings.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHash>

#include <array>

// The resource lives in a static library: register it before the first read.
static void initStringResources() {
    // Kept outside the namespace because Q_INIT_RESOURCE refers to a function at global scope and
    // does not work from within one.
    Q_INIT_RESOURCE(opac_strings);
}

namespace opac {
namespace {

using Table = QHash<QString, QString>;

struct Tables {
    // Per language, in look-up order: account table, main table, toolkit texts.
    QHash<QString, std::array<Table, 3>> byLanguage;
};

Table readTable(const nlohmann::json& object) {
    Table table;
    if (!object.is_object())
        return table;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Nested or non-text values are skipped, so their keys count as missing.
        if (it.value().is_string())
            table.insert(QString::fromStdString(it.key()),
                         QString::fromStdString(it.value().get<std::string>()));
    }
    return table;
}

nlohmann::json readResource(const QString& name) {
    QFile file(QStringLiteral(":/opac/strings/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::object();
    const QByteArray data = file.readAll();
    // The last argument turns exceptions off: bad JSON comes back as a discarded value.
    auto parsed = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

const Tables& tables() {
    static const Tables loaded = [] {
        initStringResources();
        Tables t;
        const auto account = readResource(QStringLiteral("account.json"));
        const auto toolkit = readResource(QStringLiteral("toolkit.json"));
        for (const char* code : {"en", "bn", "ar"}) {
            const QString lang = QString::fromLatin1(code);
            auto& slot = t.byLanguage[lang];
            // The key is tested first because reading a missing key from a const json object is
            // undefined; the null value used instead gives an empty table.
            slot[0] = readTable(account.contains(code) ? account[code] : nlohmann::json());
            slot[1] = readTable(readResource(lang + QStringLiteral(".json")));
            slot[2] = readTable(toolkit.contains(code) ? toolkit[code] : nlohmann::json());
        }
        return t;
    }();
    return loaded;
}

const QString* find(const QString& language, const QString& key) {
    const auto& all = tables().byLanguage;
    const auto it = all.constFind(language);
    if (it == all.constEnd())
        return nullptr;
    for (const Table& table : *it) {
        const auto hit = table.constFind(key);
        // An entry with an empty text is still a hit and ends the search.
        if (hit != table.constEnd())
            return &*hit;
    }
    return nullptr;
}

QString fill(QString text, std::initializer_list<std::pair<QString, QString>> values, bool firstOnly) {
    for (const auto& [name, value] : values) {
        const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
        if (!firstOnly) {
            text.replace(placeholder, value);
            continue;
        }
        // Only one replacement: with `n` as "3", "{n} of {n}" becomes "3 of {n}", where the other
        // mode gives "3 of 3".
        const qsizetype at = text.indexOf(placeholder);
        if (at >= 0)
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

} // namespace

QString OpacStrings::languageCode(const QString& stored) {
    QString code = stored.trimmed().toLower();
    // Only the language subtag counts: "bn-BD", "bn_BD" and "bn_BD.UTF-8" are all Bengali.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'-' || c == u'_' || c == u'.' || c == u'@') {
            // A stored choice that begins with a separator is cut to nothing, which `get` then
            // reads as English.
            code.truncate(i);
            break;
        }
    }
    return code;
}

QString OpacStrings::get(const QString& languageCode, const QString& key) {
    if (const QString* text = find(OpacStrings::languageCode(languageCode), key))
        return *text;
    if (const QString* text = find(QStringLiteral("en"), key))
        return *text;
    return key;
}

QString opacFill(QString text, std::initializer_list<std::pair<QString, QString>> values) {
    return fill(std::move(text), values, false);
}

QString opacCodeInWords(QString code) {
    code.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!code.isEmpty())
        code[0] = code[0].toUpper();
    return code;
}

QString opacFillFirst(QString text, std::initializer_list<std::pair<QString, QString>> values) {
    return fill(std::move(text), values, true);
}

} // namespace opac
