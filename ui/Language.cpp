#include "ui/Language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace {

constexpr char kTranslatorName[] = "UlvarnTexts";

Language current = Language::Russian;

QTranslator* NamedTranslator(const char* name) {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr
               ? nullptr
               : app->findChild<QTranslator*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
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

Language LanguageOfLocale(const QString& lcAll, const QString& lcMessages, const QString& lang) {
    for (const QString& locale : {lcAll, lcMessages, lang}) {
        if (locale.isEmpty()) continue;
        // language[_territory][.codeset][@modifier]
        const QString language = locale.section(u'@', 0, 0).section(u'.', 0, 0).section(u'_', 0, 0);
        return language == u"en" ? Language::English : Language::Russian;
    }
    return Language::Russian;
}

Language LanguageOfEnvironment() {
    return LanguageOfLocale(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                            qEnvironmentVariable("LANG"));
}

bool InstallLanguage(Language language) {
    if (QCoreApplication::instance() == nullptr) return false;
    RemoveNamedTranslator(kTranslatorName);
    // Russian stands until the new catalogue is in, so after a failed load CurrentLanguage() still
    // agrees with the installed texts.
    current = Language::Russian;
    if (language == Language::Russian) return true;
    // English gives ":/i18n/ulvarn_en.qm".
    const QString file = QStringLiteral(":/i18n/ulvarn_%1.qm").arg(LanguageName(language));
    if (!InstallNamedTranslator(kTranslatorName, file)) {
        qWarning("The program's translation %s cannot be loaded", qPrintable(file));
        return false;
    }
    current = language;
    return true;
}

Language CurrentLanguage() {
    return current;
}

bool HasNamedTranslator(const char* name) {
    return NamedTranslator(name) != nullptr;
}

void RemoveNamedTranslator(const char* name) {
    if (QTranslator* old = NamedTranslator(name)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
}

bool InstallNamedTranslator(const char* name, const QString& file, const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    RemoveNamedTranslator(name);
    // The unique_ptr frees the translator when load fails. After setParent the application owns
    // it, so release() must give it up or it would be deleted here while installed.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) return false;
    translator->setObjectName(QLatin1String(name));
    translator->setParent(app);
    QCoreApplication::installTranslator(translator.release());
    return true;
}
