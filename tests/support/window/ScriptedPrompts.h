// Answers the program's message boxes, questions, file dialogs and modal windows in tests,
// and records what was shown. Installed for the life of the object.
#pragma once

#include <QDialog>
#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

#include "ui/window/common/Prompts.h"

class ScriptedPrompts final : public Prompts {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        QPoint position;  // where the box would stand (owner's top-left + 100, 100)
        QString action;   // the command's button beside OK; empty: OK alone
        QString details;  // the informative text beneath text; empty: none
    };

    ScriptedPrompts() { Prompts::install(this); }
    ~ScriptedPrompts() override { Prompts::install(nullptr); }

    // Handles a modal window by its objectName (for instance "TConnectForm"): set its
    // controls and return the result code. Without a handler the window runs for real.
    using DialogHandler = std::function<int(QDialog*)>;
    void onDialog(const QString& objectName, DialogHandler handler) {
        m_dialogs.append({objectName, std::move(handler)});
    }

    void answerQuestion(bool yes) { m_answers.enqueue(yes); }        // default: Yes
    void answerAction(bool pressed) { m_actions.enqueue(pressed); }  // default: OK, not pressed
    void answerSave(const QString& fileName) { m_saveNames.enqueue(fileName); }  // "" cancels
    void answerOpen(const QString& fileName) { m_openNames.enqueue(fileName); }  // "" cancels

    QList<Shown> messages;                           // every message box, in order
    QStringList questions;                           // every question asked
    QList<FileDialogSpec> saveDialogs, openDialogs;  // how each file dialog was set up
    QStringList dialogsRun;                          // objectName of every modal window run

    QString lastMessage() const {
        return messages.isEmpty() ? QString() : messages.constLast().text;
    }
    void clear() {
        messages.clear();
        questions.clear();
        saveDialogs.clear();
        openDialogs.clear();
        dialogsRun.clear();
    }

    void message(QWidget* owner, MessageKind kind, const QString& text) override;
    void messageWithDetails(QWidget* owner, MessageKind kind, const QString& text,
                            const QString& details) override;
    bool messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                           const QString& action) override;
    bool askYesNo(QWidget* owner, const QString& text) override;
    QString saveFileName(QWidget* owner, const FileDialogSpec& spec) override;
    QString openFileName(QWidget* owner, const FileDialogSpec& spec) override;
    int execModal(QDialog* dialog) override;

private:
    QList<QPair<QString, DialogHandler>> m_dialogs;
    QQueue<bool> m_answers;
    QQueue<bool> m_actions;
    QQueue<QString> m_saveNames, m_openNames;
};
