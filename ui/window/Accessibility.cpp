#include "ui/window/Accessibility.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "device/COMThreadUnit.h"
#include "ui/window/MainFormWidgets.h"
#include "ui/window/common/ControlTag.h"
#include "ui_MainFormUnit.h"

namespace {

// A caption as it reads: without its mnemonic marker.
QString Shown(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size()) ++i;
        shown.append(caption.at(i));
    }
    return shown;
}

QString CaptionOf(const QWidget* caption) {
    if (const auto* label = qobject_cast<const QLabel*>(caption)) return Shown(label->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(caption)) return Shown(group->title());
    return {};
}

// The title of the group box the widget stands in.
QString GroupOf(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget())
        if (const auto* group = qobject_cast<const QGroupBox*>(up)) return Shown(group->title());
    return {};
}

// A description and, beneath it, the note of a change mark ("В приборе: …") when there is one.
QString Beneath(const QString& description, const QString& note) {
    return note.isEmpty() ? description : description + u'\n' + note;
}

}  // namespace

Accessibility::Accessibility(QMainWindow* window, Ui::TMainForm* form)
    : QObject(window), m_window(window), m_form(form), m_logBar(form->BitBtn1) {
    window->installEventFilter(this);
    // The change marks come and go as tooltips of the captions and lists.
    for (const EntryWidgets& entry : SettingsWidgetsOf(form)) {
        if (entry.caption != nullptr) entry.caption->installEventFilter(this);
        if (entry.list != nullptr) entry.list->installEventFilter(this);
    }
    form->BitBtn1->installEventFilter(this);
    Describe();
}

bool Accessibility::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::LanguageChange) {
        // After the window's texts have followed.
        Schedule();
    } else if (event->type() == QEvent::ToolTipChange && watched != m_logBar) {
        Schedule();
    } else if (watched == m_logBar && event->type() == QEvent::DynamicPropertyChange &&
               static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kTagProperty) {
        DescribeLogBar();
    }
    return false;
}

void Accessibility::Schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        Describe();
    });
}

QString Accessibility::LogName() {
    return tr("Журнал обмена");
}

QString Accessibility::LogMarks() {
    return tr("Строка журнала: время, направление, текст.\n"
              "%1 — перед каждой командой прибору\n"
              "%2 — команда прибору\n"
              "%3 — ответ прибора, полученный целиком\n"
              "%4 — что пришло, когда ожидание ответа истекло\n"
              "%5 — ответ, пришедший после своего ожидания, или байты, не отвечающие ни на "
              "одну команду\n"
              "%6 — скорость линии сменена на указанную\n"
              "↵ — перевод строки внутри ответа, ␀…␟ и ␡ — другие управляющие символы")
        .arg(QLatin1String(kMarkSeparator), QLatin1String(kMarkSent), QLatin1String(kMarkReply),
             QLatin1String(kMarkTimeout), QLatin1String(kMarkStale), QLatin1String(kMarkLineSpeed));
}

void Accessibility::Describe() {
    Ui::TMainForm* f = m_form;
    // The settings group belongs to the program's window.
    f->GroupBox1->setAccessibleDescription(
        Shown(QCoreApplication::translate("TMainForm", "Программа настройки Ulvarn")));
    // A group box within another would be named by the outer one's title.
    for (QGroupBox* group : f->GroupBox1->findChildren<QGroupBox*>()) {
        group->setAccessibleName(Shown(group->title()));
        group->setAccessibleDescription(Beneath(GroupOf(group), group->toolTip()));
    }
    for (const EntryWidgets& entry : SettingsWidgetsOf(f)) {
        const QString caption = CaptionOf(entry.caption);
        const QString mark = entry.caption->toolTip();
        entry.caption->setAccessibleDescription(Beneath(GroupOf(entry.caption), mark));
        if (entry.list != nullptr) {
            // Where assistive technology names a list by its value, its caption labels it.
            if (auto* label = qobject_cast<QLabel*>(entry.caption)) label->setBuddy(entry.list);
            entry.list->setAccessibleName(caption);
            entry.list->setAccessibleDescription(Beneath(GroupOf(entry.list), mark));
        }
        // A radio button is named by its value; its group is the entry.
        for (QRadioButton* button : entry.buttons)
            button->setAccessibleDescription(Beneath(caption, mark));
    }

    DescribeLogBar();
    QListView* list = f->ListBoxLog;
    list->setAccessibleName(LogName());
    list->setAccessibleDescription(LogMarks());
    list->setToolTip(LogMarks());
    if (auto* find = list->findChild<QLineEdit*>(QStringLiteral("LogFindText")))
        find->setAccessibleName(find->placeholderText());
    // The find bar's buttons show pictures only: their hints name them.
    for (auto* button : list->findChildren<QToolButton*>())
        if (button->text().isEmpty()) button->setAccessibleName(button->toolTip());
}

void Accessibility::DescribeLogBar() {
    QToolButton* bar = m_form->BitBtn1;
    bar->setToolTip(LogName());
    bar->setAccessibleName(LogName());
    bar->setAccessibleDescription(Tag(bar) == 0 ? tr("Открыть журнал обмена")
                                                : tr("Закрыть журнал обмена"));
}
