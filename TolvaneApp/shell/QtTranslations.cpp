/*
 * Finds Qt's translation folder and installs its Simplified Chinese base file on the application.
 */
#include "TolvaneApp/shell/QtTranslations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tolvane::QtTranslations {

QString systemFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QTranslator* install(QCoreApplication& app, const QString& folder) {
    auto* translator = new QTranslator(&app);
    // If the load or the install fails, the translator is deleted, so nothing stays parented to
    // the app.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace tolvane::QtTranslations
