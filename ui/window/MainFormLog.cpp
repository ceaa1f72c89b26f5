// The exchange log pane of the main window: the list ListBoxLog, its bar button BitBtn1 and
// its context menu PopupMenu1.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include "ui/ExchangeLog.h"
#include "ui/window/ControlTag.h"
#include "ui/window/LogPane.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui/window/Theme.h"
#include "ui_MainFormUnit.h"

namespace {

constexpr int kPaneStep = 120;

QIcon LogGlyph(const QString& name) {
    // Resource names are kept in upper case and matched without regard to case.
    return ThemedGlyph(QStringLiteral(":/log/") + name.toUpper());
}

}  // namespace

void TMainForm::InitLog() {
    m_log = new ExchangeLog(this);
    QListView* list = ui->ListBoxLog;
    m_logPane = new LogPane(m_log, list);
    // A cleared log still keeps what the connection logs from then on.
    connect(m_log, &ExchangeLog::Cleared, this, [this] {
        if (m_connectionLogStart > 0) m_connectionLogStart = 0;
    });

    auto* menu = new QMenu(list);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* clear = menu->addAction(QString());
    clear->setObjectName(QStringLiteral("mnuClear"));
    QAction* save = menu->addAction(QString());
    save->setObjectName(QStringLiteral("mnuSave"));
    connect(clear, &QAction::triggered, this, &TMainForm::mnuClearClick);
    connect(save, &QAction::triggered, this, &TMainForm::mnuSaveClick);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, menu,
            [menu, list](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });

    // Finding in the log from anywhere in the window; a closed pane opens first.
    auto* find = new QAction(this);
    find->setObjectName(QStringLiteral("LogFind"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        if (Tag(ui->BitBtn1) == 0) BitBtn1Click();
        m_logPane->OpenFind();
    });

    SetTag(ui->BitBtn1, 0);
    ui->BitBtn1->setIcon(LogGlyph(QStringLiteral("Bitmap_dwn")));
    connect(ui->BitBtn1, &QToolButton::clicked, this, &TMainForm::BitBtn1Click);
    RetranslateLog();
}

void TMainForm::RetranslateLog() {
    const QMenu* menu = ui->ListBoxLog->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    for (QAction* action : menu->actions()) {
        if (action->objectName() == u"mnuClear") action->setText(tr("&Очистить"));
        if (action->objectName() == u"mnuSave") action->setText(tr("&Сохранить"));
    }
    m_logPane->Retranslate();
}

void TMainForm::LogOn(TCOMThread*, const QString& aLog, const QString& aDir) {
    m_log->Log(aLog, aDir);
}

void TMainForm::BitBtn1Click() {
    QToolButton* button = ui->BitBtn1;
    // The list takes whatever height the window gains or loses.
    if (Tag(button) == 0) {
        SetTag(button, 1);
        button->setIcon(LogGlyph(QStringLiteral("Bitmap_up")));
        resize(width(), height() + kPaneStep);
    } else {
        SetTag(button, 0);
        button->setIcon(LogGlyph(QStringLiteral("Bitmap_dwn")));
        resize(width(), height() - ui->ListBoxLog->height());
    }
    ui->StatusBar1->setFocus();
}

void TMainForm::mnuClearClick() {
    m_log->Clear();
}

void TMainForm::mnuSaveClick() {
    FileDialogSpec spec;
    spec.title = tr("ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА");
    spec.folder = FileDialogStart();
    spec.filter = QStringLiteral("LOG file|*.log");
    spec.defaultSuffix = QStringLiteral("log");
    spec.proposedName = m_lastLogName;
    QString name = Prompts::current().saveFileName(this, spec);
    if (name.isEmpty()) return;
    RememberFileDialogFolder(name);
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".log");
    m_lastLogName = name;
    const auto failed = [this](const FileError& error) {
        ShowMessage(true, tr("Не удалось сохранить протокол обмена в файл \"%1\": %2")
                              .arg(QDir::toNativeSeparators(error.path), error.reason));
    };
    // A target that would be refused is refused before the question.
    SaveTarget target;
    if (const std::optional<FileError> error = CheckSaveTarget(name, &target))
        return failed(*error);
    if (target.exists && !Prompts::current().askYesNo(this, tr("Файл существует. Заменить?")))
        return;
    if (const std::optional<FileError> error = m_log->SaveToFile(name)) failed(*error);
}
