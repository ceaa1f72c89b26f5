#include "ui/Language.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

constexpr char kTranslatorName[] = "UlvarnTexts";

Language current = Language::Russian;

QTranslator* InstalledTranslator(QCoreApplication* app) {
    return app->findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly);
}

}  // namespace

QString LanguageName(Language language) {
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("ru");
}

std::optional<Language> LanguageOfName(const QString& name) {
    if (name == u"ru") return Language::Russian;
    if (name == u"en") return Language::English;
    return std::nullopt;
}

bool InstallLanguage(Language language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    if (QTranslator* old = InstalledTranslator(app)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    current = Language::Russian;
    if (language == Language::Russian) return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QLatin1String(kTranslatorName));
    const QString file = QStringLiteral(":/i18n/ulvarn_%1.qm").arg(LanguageName(language));
    if (!translator->load(file)) {
        qWarning("The program's translation %s cannot be loaded", qPrintable(file));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current = language;
    return true;
}

Language CurrentLanguage() {
    return current;
}
