#include "ui/window/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
constexpr char kTranslatorName[] = "QtRussianTexts";

QTranslator* InstalledQtTranslation(QCoreApplication* app) {
    return app->findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly);
}

}  // namespace

bool InstallQtTranslation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    if (InstalledQtTranslation(app)) return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QLatin1String(kTranslatorName));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        qWarning("Qt's Russian texts (qtbase_ru.qm) not found in %s", qPrintable(folder));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void RemoveQtTranslation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (QTranslator* translator = InstalledQtTranslation(app)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool ApplyLanguage(Language language) {
    const bool installed = InstallLanguage(language);
    // Asks which language is in force, not which was requested: if English fails to load, Qt's
    // texts stay Russian too.
    if (CurrentLanguage() == Language::Russian)
        InstallQtTranslation();
    else
        RemoveQtTranslation();
    return installed;
}
