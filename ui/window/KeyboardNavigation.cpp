#include "ui/window/KeyboardNavigation.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>

#include "ui/window/ExchangeLogView.h"
#include "ui_MainFormUnit.h"

namespace {

// A group another group box stands in front of, covering it whole: its buttons cannot be
// seen or clicked.
bool Covered(const QWidget* group) {
    const QWidget* parent = group->parentWidget();
    if (parent == nullptr) return false;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(group) + 1; i < siblings.size(); ++i) {
        const auto* front = qobject_cast<const QGroupBox*>(siblings.at(i));
        if (front != nullptr && !front->isHidden() && front->geometry().contains(group->geometry()))
            return true;
    }
    return false;
}

}  // namespace

KeyboardNavigation::KeyboardNavigation(QMainWindow* window, Ui::TMainForm* form)
    : QObject(window), m_form(form), m_listViewport(form->ListBoxLog->viewport()) {
    for (QGroupBox* group : form->GroupBox1->findChildren<QGroupBox*>()) {
        group->installEventFilter(this);
        const auto buttons = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        if (buttons.isEmpty()) continue;
        m_radioGroups << group;
        for (QRadioButton* button : buttons)
            connect(button, &QAbstractButton::toggled, this, &KeyboardNavigation::UpdateRadioStops);
    }
    UpdateRadioStops();

    form->ListBoxLog->viewport()->installEventFilter(this);
    UpdateListStop();

    // After the settings and the log, whose order the form gives.
    QWidget* previous = form->ListBoxLog;
    for (QWidget* button : ToolButtons(form->ToolBar1)) {
        button->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(previous, button);
        previous = button;
    }

    auto* menuKey = new QAction(window);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    window->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [form] {
        const QList<QAction*> menus = form->MainMenu1->actions();
        if (!menus.isEmpty()) form->MainMenu1->setActiveAction(menus.first());
    });

    // The keyboard starts in the first setting.
    form->HShCountCB->setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> KeyboardNavigation::ToolButtons(QToolBar* toolBar) {
    QList<QWidget*> buttons;
    for (QAction* action : toolBar->actions()) {
        if (action->isSeparator()) continue;
        if (QWidget* button = toolBar->widgetForAction(action)) buttons << button;
    }
    return buttons;
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            if (qobject_cast<QGroupBox*>(watched) != nullptr) UpdateRadioStops();
            break;
        case QEvent::Resize:
            if (watched == m_listViewport) UpdateListStop();
            break;
        default:
            break;
    }
    return false;
}

void KeyboardNavigation::UpdateRadioStops() {
    for (QGroupBox* group : std::as_const(m_radioGroups)) {
        const auto buttons = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        const bool covered = Covered(group);
        QRadioButton* stop = nullptr;
        for (QRadioButton* button : buttons)
            if (button->isChecked()) stop = button;
        if (stop == nullptr && !buttons.isEmpty()) stop = buttons.first();
        for (QRadioButton* button : buttons)
            button->setFocusPolicy(covered          ? Qt::NoFocus
                                   : button == stop ? Qt::StrongFocus
                                                    : Qt::ClickFocus);
    }
}

void KeyboardNavigation::UpdateListStop() {
    // A closed pane shows no row: Tab passes it by.
    QListView* list = m_form->ListBoxLog;
    const bool showsRow = list->viewport()->height() >= ExchangeLogWindow::kItemHeight;
    list->setFocusPolicy(showsRow ? Qt::StrongFocus : Qt::ClickFocus);
}
