/*
 * Each call first records what it was asked in the public lists, then takes its answer from a
 * queue the test filled beforehand, one entry per call, or a default once the queue is empty. Only
 * a modal window without a handler runs its own event loop here.
 */
#include "support/window/ScriptedPrompts.h"

#include <QWidget>

namespace {
QPoint boxPosition(QWidget* owner) {
    // Without an owner the position is (0, 0); with its top-level frame at (200, 150) it is (300,
    // 250).
    return owner == nullptr ? QPoint()
                            : owner->window()->frameGeometry().topLeft() + QPoint(100, 100);
}
}  // namespace

void ScriptedPrompts::message(QWidget* owner, MessageKind kind, const QString& text) {
    messages.append({kind, text, boxPosition(owner), QString(), QString()});
}

void ScriptedPrompts::messageWithDetails(QWidget* owner, MessageKind kind, const QString& text,
                                         const QString& details) {
    messages.append({kind, text, boxPosition(owner), QString(), details});
}

bool ScriptedPrompts::messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                                        const QString& action) {
    messages.append({kind, text, boxPosition(owner), action, QString()});
    return m_actions.isEmpty() ? false : m_actions.dequeue();
}

bool ScriptedPrompts::askYesNo(QWidget*, const QString& text) {
    questions.append(text);
    return m_answers.isEmpty() ? true : m_answers.dequeue();
}

QString ScriptedPrompts::saveFileName(QWidget*, const FileDialogSpec& spec) {
    saveDialogs.append(spec);
    return m_saveNames.isEmpty() ? QString() : m_saveNames.dequeue();
}

QString ScriptedPrompts::openFileName(QWidget*, const FileDialogSpec& spec) {
    openDialogs.append(spec);
    return m_openNames.isEmpty() ? QString() : m_openNames.dequeue();
}

int ScriptedPrompts::execModal(QDialog* dialog) {
    dialogsRun.append(dialog->objectName());
    // The first handler registered for a name wins, so a second one for the same objectName is
    // never reached.
    for (const auto& [name, handler] : m_dialogs) {
        if (name == dialog->objectName()) return handler(dialog);
    }
    return dialog->exec();
}
