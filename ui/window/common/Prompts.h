// Everything that waits for the user goes through here: message boxes, questions, file
// dialogs and modal windows. The program shows the real ones; tests install answers.
#pragma once

#include <QString>

class QDialog;
class QWidget;

enum class MessageKind { Error, Information };

struct FileDialogSpec {
    QString title;
    QString folder;
    QString filter;         // "Ini File|*.ini" style, as designed
    QString defaultSuffix;  // appended when the user types a name without extension
    QString proposedName;   // empty: none
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal box with one OK button, its top-left corner 100 pixels right of and below
    // the top-left corner of owner's window.
    virtual void message(QWidget* owner, MessageKind kind, const QString& text) = 0;
    // The same box with details beneath its text, in the box's smaller informative text.
    virtual void messageWithDetails(QWidget* owner, MessageKind kind, const QString& text,
                                    const QString& details) = 0;
    // The same box with a button for a command beside OK; true when that button was pressed.
    virtual bool messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                                   const QString& action) = 0;
    // A question of the error kind with Yes and No; false only for No.
    virtual bool askYesNo(QWidget* owner, const QString& text) = 0;
    // Empty when cancelled.
    virtual QString saveFileName(QWidget* owner, const FileDialogSpec& spec) = 0;
    virtual QString openFileName(QWidget* owner, const FileDialogSpec& spec) = 0;
    // Shows dialog modally and returns its result code.
    virtual int execModal(QDialog* dialog) = 0;

    static Prompts& current();
    // Tests install their own; nullptr brings the real ones back. Not owned.
    static void install(Prompts* prompts);

    // The program ends without its user (a logout, a shutdown): every box and dialog still
    // open closes as cancelled, and from now on current() waits for nobody: a message goes to
    // standard error, a question is answered No, a dialog is cancelled.
    static void endWaiting();
    static bool ending();
};

// The program's name, as its main window's title begins: the title of its message boxes, and
// beside the title the toolkit gives a file dialog without one of its own.
QString ProgramName();

// Turns a designed filter ("Ini File|*.ini") into Qt's form ("Ini File (*.ini)").
QString QtFileFilter(const QString& designedFilter);
