/*
 * Keeps Qt's own texts in step with the program's language by installing or removing one
 * translator, known by a fixed name to all the functions here.
 */
#include "ui/window/common/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {
constexpr char kTranslatorName[] = "QtRussianTexts";
}  // namespace

bool InstallQtTranslation() {
    if (QCoreApplication::instance() == nullptr) return false;
    if (HasNamedTranslator(kTranslatorName)) return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!InstallNamedTranslator(kTranslatorName, QStringLiteral("qtbase_ru"), folder)) {
        qWarning("Qt's Russian texts (qtbase_ru.qm) not found in %s", qPrintable(folder));
        return false;
    }
    return true;
}

void RemoveQtTranslation() {
    RemoveNamedTranslator(kTranslatorName);
}

bool ApplyLanguage(Language language) {
    const bool installed = InstallLanguage(language);
    // Asks for the language in force, not the one requested: if English fails to load, the program
    // stays Russian and Qt's texts must match.
    if (CurrentLanguage() == Language::Russian)
        InstallQtTranslation();
    else
        RemoveQtTranslation();
    return installed;
}
