// The exchange log pane of the main window: the list ListBoxLog, its bar button BitBtn1 and
// its context menu PopupMenu1.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "ui/ExchangeLog.h"
#include "ui/MainFormUnit.h"
#include "ui/Prompts.h"
#include "ui_MainFormUnit.h"

namespace {

constexpr char kTagProperty[] = "Tag";
constexpr int kPaneStep = 120;
constexpr int kExtentMargin = 10;

QIcon LogGlyph(const QString& name) {
    // Resource names are kept in upper case and matched without regard to case.
    return QIcon(QStringLiteral(":/log/") + name.toUpper());
}

// Puts the log into ListBoxLog. Qt's list view lays out every one of its rows again on each
// insertion, which at hundreds of thousands of lines makes every new line cost tens of
// milliseconds; so the view holds only the rows in sight (ExchangeLogWindow), and a scroll
// bar of the pane's own, standing where the view's vertical one would be, spans the log.
class LogPane : public QObject {
public:
    LogPane(ExchangeLog* log, QListView* list)
        : QObject(list),
          m_log(log),
          m_list(list),
          m_viewport(list->viewport()),
          m_window(new ExchangeLogWindow(log, this)),
          m_bar(new QScrollBar(Qt::Vertical)) {
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setModel(m_window);

        m_bar->setObjectName(QStringLiteral("ListBoxLogScrollBar"));
        m_bar->setSingleStep(1);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->addScrollBarWidget(m_bar, Qt::AlignBottom);
        // The view's own bar has nothing to scroll: the rows it holds fit the viewport. While
        // a resize is not yet laid out they may not, and the view must not scroll them.
        QScrollBar* own = m_list->verticalScrollBar();
        own->hide();
        connect(own, &QScrollBar::valueChanged, this, [own](int value) {
            if (value != 0) own->setValue(0);
        });

        connect(m_bar, &QScrollBar::valueChanged, this, &LogPane::ShowRows);
        connect(m_log, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { Appended(first, last); });
        connect(m_log, &QAbstractItemModel::modelReset, this, [this] { Sync(true); });
        m_list->installEventFilter(this);
        m_viewport->installEventFilter(this);
        Sync(true);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared by address: the list may be half destroyed when its last events come.
        if (watched == m_viewport) {
            if (event->type() == QEvent::Resize) {
                Sync(m_bar->value() == m_bar->maximum());
            } else if (event->type() == QEvent::Wheel) {
                const auto* wheel = static_cast<QWheelEvent*>(event);
                const QPoint delta = wheel->angleDelta();
                const bool vertical = std::abs(delta.y()) >= std::abs(delta.x()) &&
                                      !(wheel->modifiers() & Qt::AltModifier);
                if (vertical && m_bar->isVisible()) {
                    QCoreApplication::sendEvent(m_bar, event);
                    return true;
                }
            }
        } else if (watched == m_list && event->type() == QEvent::KeyPress) {
            return Key(static_cast<QKeyEvent*>(event)->key());
        }
        return false;
    }

private:
    int FullRows() const { return std::max(1, m_viewport->height() / ExchangeLog::kItemHeight); }

    void Appended(int first, int last) {
        const QFontMetrics metrics(m_list->font());
        int widest = 0;
        for (int row = first; row <= last; ++row)
            widest = std::max(widest,
                              metrics.horizontalAdvance(ExchangeLog::ShownText(m_log->Line(row))));
        m_log->RaiseExtent(widest + kExtentMargin);
        Sync(true);
    }

    // Fits the scroll bar to the log and the viewport; toEnd puts the last line in sight.
    void Sync(bool toEnd) {
        // Showing or hiding the bar resizes the viewport, which asks for another pass.
        if (m_syncing) {
            m_again = true;
            m_againToEnd = m_againToEnd || toEnd;
            return;
        }
        m_syncing = true;
        do {
            m_again = false;
            const int full = FullRows();
            const int maximum = std::max(0, m_log->Count() - full);
            m_bar->setRange(0, maximum);
            m_bar->setPageStep(full);
            if (toEnd) m_bar->setValue(maximum);
            ShowRows();
            const bool needed = maximum > 0;
            if (needed != m_barNeeded) {
                m_barNeeded = needed;
                m_list->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
            }
            toEnd = toEnd || m_againToEnd;
            m_againToEnd = false;
        } while (m_again);
        m_syncing = false;
    }

    void ShowRows() { m_window->SetWindow(m_bar->value(), FullRows()); }

    bool Key(int key) {
        QAbstractSlider::SliderAction action;
        switch (key) {
            case Qt::Key_Up:
                action = QAbstractSlider::SliderSingleStepSub;
                break;
            case Qt::Key_Down:
                action = QAbstractSlider::SliderSingleStepAdd;
                break;
            case Qt::Key_PageUp:
                action = QAbstractSlider::SliderPageStepSub;
                break;
            case Qt::Key_PageDown:
                action = QAbstractSlider::SliderPageStepAdd;
                break;
            case Qt::Key_Home:
                action = QAbstractSlider::SliderToMinimum;
                break;
            case Qt::Key_End:
                action = QAbstractSlider::SliderToMaximum;
                break;
            default:
                return false;
        }
        m_bar->triggerAction(action);
        return true;
    }

    ExchangeLog* m_log;
    QListView* m_list;
    QWidget* m_viewport;
    ExchangeLogWindow* m_window;
    QScrollBar* m_bar;
    bool m_barNeeded = false;
    bool m_syncing = false;
    bool m_again = false;
    bool m_againToEnd = false;
};

}  // namespace

void TMainForm::InitLog() {
    m_log = new ExchangeLog(this);
    QListView* list = ui->ListBoxLog;
    new LogPane(m_log, list);

    auto* menu = new QMenu(list);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* clear = menu->addAction(QStringLiteral("Очистить"));
    clear->setObjectName(QStringLiteral("mnuClear"));
    QAction* save = menu->addAction(QStringLiteral("Сохранить"));
    save->setObjectName(QStringLiteral("mnuSave"));
    connect(clear, &QAction::triggered, this, &TMainForm::mnuClearClick);
    connect(save, &QAction::triggered, this, &TMainForm::mnuSaveClick);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, menu,
            [menu, list](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });

    ui->BitBtn1->setProperty(kTagProperty, 0);
    ui->BitBtn1->setIcon(LogGlyph(QStringLiteral("Bitmap_dwn")));
    connect(ui->BitBtn1, &QToolButton::clicked, this, &TMainForm::BitBtn1Click);
}

void TMainForm::LogOn(TCOMThread*, const QString& aLog, const QString& aDir) {
    m_log->Log(aLog, aDir);
}

void TMainForm::BitBtn1Click() {
    QToolButton* button = ui->BitBtn1;
    // The list takes whatever height the window gains or loses.
    if (button->property(kTagProperty).toInt() == 0) {
        button->setProperty(kTagProperty, 1);
        button->setIcon(LogGlyph(QStringLiteral("Bitmap_up")));
        resize(width(), height() + kPaneStep);
    } else {
        button->setProperty(kTagProperty, 0);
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
    spec.title = QStringLiteral("ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА");
    spec.folder = QCoreApplication::applicationDirPath();
    spec.filter = QStringLiteral("LOG file|*.log");
    spec.defaultSuffix = QStringLiteral("log");
    spec.proposedName = m_lastLogName;
    QString name = Prompts::current().saveFileName(this, spec);
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".log");
    m_lastLogName = name;
    const auto failed = [this](const FileError& error) {
        ShowMessage(true, QStringLiteral("Не удалось сохранить протокол обмена в файл \"%1\": %2")
                              .arg(QDir::toNativeSeparators(error.path), error.reason));
    };
    // A target that would be refused is refused before the question.
    SaveTarget target;
    if (const std::optional<FileError> error = CheckSaveTarget(name, &target))
        return failed(*error);
    if (target.exists &&
        !Prompts::current().askYesNo(this, QStringLiteral("Файл существует. Заменить?")))
        return;
    if (const std::optional<FileError> error = m_log->SaveToFile(name)) failed(*error);
}
