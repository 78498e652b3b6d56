#include "feature_modules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

namespace opac::engine {

namespace {

struct FeatureModules {
    QString folder;
    // Never unloaded: the backends they made may live until the process ends.
    QHash<QString, QLibrary*> loaded;
};

FeatureModules& modules() {
    // Never destroyed either: at exit it would drop the only pointers to the libraries it keeps.
    static auto* instance = new FeatureModules;
    return *instance;
}

} // namespace

void setFeatureModuleFolder(const QString& folder) {
    modules().folder = folder;
}

QString featureModuleFolder() {
    return modules().folder;
}

QString featureModulePath(const QString& name) {
#if defined(_WIN32)
    const QString file = name + QStringLiteral(".dll");
#else
    const QString file = name + QStringLiteral(".so");
#endif
    return QDir(modules().folder).filePath(file);
}

void* resolveFeatureSymbol(const QString& name, const char* symbol, QString* error) {
    const auto fail = [error](const QString& reason) -> void* {
        if (error)
            *error = reason;
        return nullptr;
    };
    // A bare name only: the module comes from the data folder and nowhere else.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return fail(QStringLiteral("not a feature module name: ") + name);
    FeatureModules& all = modules();
    QLibrary* library = all.loaded.value(name);
    if (!library) {
        if (all.folder.isEmpty())
            return fail(QStringLiteral("no folder for feature modules"));
        const QString path = featureModulePath(name);
        if (!QFileInfo::exists(path))
            return fail(QStringLiteral("feature module not found: ") + path);
        auto candidate = std::make_unique<QLibrary>(path);
        if (!candidate->load())
            return fail(candidate->errorString());
        library = candidate.release();
        all.loaded.insert(name, library);
    }
    QFunctionPointer address = library->resolve(symbol);
    if (!address)
        return fail(QStringLiteral("feature module %1 has no %2").arg(name, QString::fromLatin1(symbol)));
    return reinterpret_cast<void*>(address);
}

bool isFeatureModuleLoaded(const QString& name) {
    return modules().loaded.contains(name);
}

} // namespace opac::engine
