#include "ui/window/LogController.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "ui/ExchangeLog.h"
#include "ui/window/LogPane.h"
#include "ui/window/common/ControlTag.h"
#include "ui/window/common/Prompts.h"
#include "ui/window/common/Theme.h"

namespace {

constexpr int kPaneStep = 120;

QIcon LogGlyph(const QString& name) {
    // Resource names are kept in upper case and matched without regard to case.
    return ThemedGlyph(QStringLiteral(":/log/") + name.toUpper());
}

}  // namespace

LogController::LogController(MainView& view, const LogControls& controls, QObject* parent)
    : QObject(parent), m_view(view), m_controls(controls) {
    // The window's: the list's pane shows it until the list goes, after the controller.
    m_log = new ExchangeLog(m_view.window());
    QListView* list = m_controls.ListBoxLog;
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
    connect(clear, &QAction::triggered, this, &LogController::mnuClearClick);
    connect(save, &QAction::triggered, this, &LogController::mnuSaveClick);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, menu,
            [menu, list](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });

    // Finding in the log from anywhere in the window; a closed pane opens first.
    QWidget* window = m_view.window();
    auto* find = new QAction(window);
    find->setObjectName(QStringLiteral("LogFind"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    window->addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        if (Tag(m_controls.BitBtn1) == 0) BitBtn1Click();
        m_logPane->OpenFind();
    });

    SetTag(m_controls.BitBtn1, 0);
    m_controls.BitBtn1->setIcon(LogGlyph(QStringLiteral("Bitmap_dwn")));
    connect(m_controls.BitBtn1, &QToolButton::clicked, this, &LogController::BitBtn1Click);
    retranslate();
}

void LogController::retranslate() {
    const QMenu* menu = m_controls.ListBoxLog->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    for (QAction* action : menu->actions()) {
        if (action->objectName() == u"mnuClear") action->setText(tr("&Очистить"));
        if (action->objectName() == u"mnuSave") action->setText(tr("&Сохранить"));
    }
    m_logPane->Retranslate();
}

void LogController::LogOn(TCOMThread*, const QString& aLog, const QString& aDir) {
    m_log->Log(aLog, aDir);
}

void LogController::BitBtn1Click() {
    QToolButton* button = m_controls.BitBtn1;
    QWidget* window = m_view.window();
    // The list takes whatever height the window gains or loses.
    if (Tag(button) == 0) {
        SetTag(button, 1);
        button->setIcon(LogGlyph(QStringLiteral("Bitmap_up")));
        window->resize(window->width(), window->height() + kPaneStep);
    } else {
        SetTag(button, 0);
        button->setIcon(LogGlyph(QStringLiteral("Bitmap_dwn")));
        window->resize(window->width(), window->height() - m_controls.ListBoxLog->height());
    }
    m_controls.StatusBar1->setFocus();
}

void LogController::mnuClearClick() {
    m_log->Clear();
}

void LogController::mnuSaveClick() {
    FileDialogSpec spec;
    spec.title = tr("ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА");
    spec.folder = m_view.fileDialogStart();
    spec.filter = QStringLiteral("LOG file|*.log");
    spec.defaultSuffix = QStringLiteral("log");
    spec.proposedName = m_lastLogName;
    QString name = Prompts::current().saveFileName(m_view.window(), spec);
    if (name.isEmpty()) return;
    m_view.rememberFileDialogFolder(name);
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".log");
    m_lastLogName = name;
    const auto failed = [this](const FileError& error) {
        m_view.showMessage(true, tr("Не удалось сохранить протокол обмена в файл \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(error.path), error.reason));
    };
    // A target that would be refused is refused before the question.
    SaveTarget target;
    if (const std::optional<FileError> error = CheckSaveTarget(name, &target))
        return failed(*error);
    if (target.exists &&
        !Prompts::current().askYesNo(m_view.window(), tr("Файл существует. Заменить?")))
        return;
    if (const std::optional<FileError> error = m_log->SaveToFile(name)) failed(*error);
}

void LogController::beginConnection() {
    // Lines handed over before (a detection's from the dialog) are counted first.
    m_log->Drain();
    m_connectionLogStart = m_log->Count();
}

std::optional<QByteArray> LogController::takeConnectionLog() {
    if (m_connectionLogStart < 0) return std::nullopt;
    // Every line of the connection, its "+rb" included, has been handed over by now.
    m_log->Drain();
    const int first = m_connectionLogStart;
    m_connectionLogStart = -1;
    if (first >= m_log->Count()) return std::nullopt;
    return m_log->FileBytes(first, m_log->Count() - 1);
}
