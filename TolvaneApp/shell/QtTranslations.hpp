#pragma once
// Qt's own texts (standard buttons, the file dialog, context menus, some system error texts) in the
// app's language, Simplified Chinese, from the system's Qt translations.
#include <QString>

class QCoreApplication;
class QTranslator;

namespace tolvane::QtTranslations {

/// The folder of Qt's translations on this system (QLibraryInfo::TranslationsPath).
QString systemFolder();

/// Installs Qt's Simplified Chinese translations ("qtbase_zh_CN" in `folder`) on `app`; the translator
/// is owned by `app`. None when the file is missing, and Qt's texts stay in English.
QTranslator* install(QCoreApplication& app, const QString& folder = systemFolder());

}  // namespace tolvane::QtTranslations
