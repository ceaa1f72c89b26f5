#include "ui/window/Prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "ui/window/WindowFrame.h"

namespace {

class RealPrompts final : public Prompts {
public:
    void message(QWidget* owner, MessageKind kind, const QString& text) override {
        QMessageBox box(
            kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
            QString(), text, QMessageBox::Ok, owner);
        place(box, owner);
        box.exec();
    }

    bool messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                           const QString& action) override {
        QMessageBox box(
            kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
            QString(), text, QMessageBox::Ok, owner);
        QPushButton* command = box.addButton(action, QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        place(box, owner);
        box.exec();
        return box.clickedButton() == command;
    }

    bool askYesNo(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Yes | QMessageBox::No,
                        owner);
        place(box, owner);
        // Escape or closing the box returns No, the only button with that role, so it counts as a
        // refusal.
        return box.exec() != QMessageBox::No;
    }

    QString saveFileName(QWidget* owner, const FileDialogSpec& spec) override {
        QFileDialog dialog(owner, spec.title, spec.folder, QtFileFilter(spec.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The callers ask their own question about an existing file.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(spec.defaultSuffix);
        if (!spec.proposedName.isEmpty()) dialog.selectFile(spec.proposedName);
        // An empty name tells the caller that the choice was cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().constFirst();
    }

    QString openFileName(QWidget* owner, const FileDialogSpec& spec) override {
        QFileDialog dialog(owner, spec.title, spec.folder, QtFileFilter(spec.filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().constFirst();
    }

    int execModal(QDialog* dialog) override { return dialog->exec(); }

private:
    static void place(QMessageBox& box, QWidget* owner) {
        if (owner == nullptr) return;
        PlaceFrameFrom(&box, owner, QPoint(100, 100));
    }
};

RealPrompts realPrompts;
Prompts* installed = nullptr;

}  // namespace

Prompts& Prompts::current() {
    return installed != nullptr ? *installed : realPrompts;
}

// Only the pointer is kept: the caller still owns the object and must keep it alive while
// installed. nullptr brings the real dialogs back.
void Prompts::install(Prompts* prompts) {
    installed = prompts;
}

// Takes label and pattern in pairs: "A|*.a;*.b|B|*.c" becomes "A (*.a *.b);;B (*.c)". A last label
// without a pattern is dropped, and an empty filter gives an empty string.
QString QtFileFilter(const QString& designedFilter) {
    const QStringList parts = designedFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QStringLiteral(";;"));
}
