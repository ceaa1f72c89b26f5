/*
 * Callers ask Prompts::current() for each box or dialog and get one of three objects: the real
 * prompts, those a test installed, or, once endWaiting() has run, prompts that answer without
 * showing a window. Ending also has to deal with boxes already open: endWaiting() sets the flag
 * first and then rejects them, so each real prompt, on returning from its modal loop, sees
 * ending() and reports a cancelled answer.
 */
#include "ui/window/common/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <cstdio>

#include "ui/window/common/WindowFrame.h"

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    return kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information;
}

// Blocks in a nested event loop for each call, so other code, endWaiting() included, can run
// before a method returns. That is why answers are checked against ending() after exec().
class RealPrompts final : public Prompts {
public:
    void message(QWidget* owner, MessageKind kind, const QString& text) override {
        messageWithDetails(owner, kind, text, {});
    }

    void messageWithDetails(QWidget* owner, MessageKind kind, const QString& text,
                            const QString& details) override {
        QMessageBox box(IconOf(kind), ProgramName(), text, QMessageBox::Ok, owner);
        if (!details.isEmpty()) box.setInformativeText(details);
        place(box, owner);
        box.exec();
    }

    bool messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                           const QString& action) override {
        QMessageBox box(IconOf(kind), ProgramName(), text, QMessageBox::Ok, owner);
        QPushButton* command = box.addButton(WithMnemonic(action), QMessageBox::ActionRole);
        // Enter picks OK, so the command is not run by a reflex key press.
        box.setDefaultButton(QMessageBox::Ok);
        place(box, owner);
        box.exec();
        // For an added button exec() returns an opaque value, so the clicked button itself is
        // compared.
        return !Prompts::ending() && box.clickedButton() == command;
    }

    // A box or dialog closed because the program ends was answered by nobody: No, cancelled.
    bool askYesNo(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, ProgramName(), text,
                        QMessageBox::Yes | QMessageBox::No, owner);
        place(box, owner);
        const int answer = box.exec();
        // Escape gives No, the one button with that role. A box rejected by endWaiting() returns a
        // result that is neither Yes nor No; without the ending() check it would count as Yes.
        return !Prompts::ending() && answer != QMessageBox::No;
    }

    QString saveFileName(QWidget* owner, const FileDialogSpec& spec) override {
        QFileDialog dialog(owner, spec.title, spec.folder, QtFileFilter(spec.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The callers ask their own question about an existing file.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(spec.defaultSuffix);
        // After setAcceptMode, because the toolkit's default title depends on the mode.
        if (spec.title.isEmpty()) nameProgram(dialog);
        if (!spec.proposedName.isEmpty()) dialog.selectFile(spec.proposedName);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // An empty string is the one sign of cancelling; it also covers an accepted dialog that
        // lists no file.
        if (!accepted || Prompts::ending() || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().constFirst();
    }

    QString openFileName(QWidget* owner, const FileDialogSpec& spec) override {
        QFileDialog dialog(owner, spec.title, spec.folder, QtFileFilter(spec.filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (spec.title.isEmpty()) nameProgram(dialog);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (!accepted || Prompts::ending() || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().constFirst();
    }

    int execModal(QDialog* dialog) override {
        const int result = dialog->exec();
        // Even a dialog accepted just before the end is reported as rejected, so callers start
        // nothing new.
        return Prompts::ending() ? static_cast<int>(QDialog::Rejected) : result;
    }

private:
    // The toolkit's own title ("Open", "Save As") and the program's beside it.
    static void nameProgram(QFileDialog& dialog) {
        if (!dialog.windowTitle().isEmpty())
            dialog.setWindowTitle(
                QStringLiteral("%1 \u2014 %2").arg(dialog.windowTitle(), ProgramName()));
    }

    // A command's button answers Alt and its first letter unless its text names a letter.
    static QString WithMnemonic(const QString& text) {
        // "Copy" becomes "&Copy"; "C&opy" stays as it is.
        return text.contains(u'&') ? text : u'&' + text;
    }

    static void place(QMessageBox& box, QWidget* owner) {
        // Without an owner there is no corner to measure from, and the box stays where the toolkit
        // puts it.
        if (owner == nullptr) return;
        PlaceFrameFrom(&box, owner, QPoint(100, 100));
    }
};

// Once the program ends without its user.
class EndingPrompts final : public Prompts {
public:
    // The local 8-bit encoding suits a terminal or log reading standard error.
    void message(QWidget*, MessageKind, const QString& text) override {
        std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
    }
    void messageWithDetails(QWidget* owner, MessageKind kind, const QString& text,
                            const QString& details) override {
        // Text and details go out as one message, the details on a line of their own.
        message(owner, kind, details.isEmpty() ? text : text + u'\n' + details);
    }
    bool messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                           const QString&) override {
        message(owner, kind, text);
        return false;
    }
    bool askYesNo(QWidget*, const QString&) override { return false; }
    QString saveFileName(QWidget*, const FileDialogSpec&) override { return {}; }
    QString openFileName(QWidget*, const FileDialogSpec&) override { return {}; }
    int execModal(QDialog*) override { return QDialog::Rejected; }
};

// Both have static storage, so a reference from current() stays valid while the program runs.
RealPrompts realPrompts;
EndingPrompts endingPrompts;
// Must outlive its use: whoever installs an object puts nullptr back before destroying it.
Prompts* installed = nullptr;
// Set once and not reset here.
bool ended = false;

}  // namespace

Prompts& Prompts::current() {
    // Tested first, so ending wins over installed prompts too.
    if (ended) return endingPrompts;
    return installed != nullptr ? *installed : realPrompts;
}

void Prompts::install(Prompts* prompts) {
    installed = prompts;
}

void Prompts::endWaiting() {
    // Before the loop below: a prompt whose exec() returns must already find the flag set, or it
    // would take the rejection for a user's answer.
    ended = true;
    // Each modal loop ends once control is back in it; a window that refuses (an upload
    // still running) is ended by its own road.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden dialogs are skipped, as no modal loop waits on them.
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
}

bool Prompts::ending() {
    return ended;
}

QString ProgramName() {
    // The main window's designed caption, in the language of the time.
    return QCoreApplication::translate("TMainForm", "Программа настройки Ulvarn");
}

QString QtFileFilter(const QString& designedFilter) {
    const QStringList parts = designedFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QStringLiteral(";;"));
}
