// The language of the program's own texts. They are written in Russian, the default; English
// comes from the translation built into the program. The window and ulvarn-cli choose it at
// start, the window also from its menu.
#pragma once

#include <QString>
#include <optional>

enum class Language { Russian, English };

// "ru" and "en", as the command lines and current.ini name them.
QString LanguageName(Language language);
// Nothing for any other name.
std::optional<Language> LanguageOfName(const QString& name);

// The language a command-line program takes from its locale, as programs take their messages':
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty names the locale;
// English when its language is "en" ("en_GB.UTF-8"), Russian for any other, "C" and "POSIX"
// among them, and when none is set. The window keeps its own choice and never asks.
Language LanguageOfLocale(const QString& lcAll, const QString& lcMessages, const QString& lang);
// The same for this process's environment.
Language LanguageOfEnvironment();

// Installs the program's own texts in the language, replacing what an earlier call installed:
// the English translation, or none for Russian, the language they are written in. False when
// the translation cannot be loaded; the texts then stay Russian. Call once the application
// exists.
bool InstallLanguage(Language language);
// The language InstallLanguage made current; Russian before any call.
Language CurrentLanguage();

// Translators the application owns, found again by their object names: the program's and Qt's
// catalogues each under a name of its own.
bool HasNamedTranslator(const char* name);
void RemoveNamedTranslator(const char* name);
// Loads the catalogue (file, in folder when given) and installs it under the name, replacing
// what was installed under it; false, with none installed, when it cannot be loaded.
bool InstallNamedTranslator(const char* name, const QString& file, const QString& folder = {});
