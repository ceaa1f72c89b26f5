/*
 * Draws one adapter's row and keeps it in step with the SeriesRow it follows. Signals from that
 * row drive the step text, label, bar and result through the handlers that follow() connects,
 * while the operator's tick and start request go out as signals for the owner to act on. The row's
 * phase decides whether the start button is enabled, and retranslate() rebuilds the texts from the
 * same state. Without a followed row the view still shows the adapter, but cannot be started.
 */
#include "ui/window/SeriesRowView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/window/common/ElidingLabel.h"
#include "ui/window/common/Theme.h"

namespace {

constexpr int kResultPixels = 18;
constexpr int kStepWidth = 240;
constexpr int kResultWidth = 130;
constexpr int kLabelWidth = 120;
constexpr int kPercent = 100;
// WCAG's ratio for text: the result's colour stays legible on the palette of the time.
constexpr double kLegibleRatio = 4.5;

}  // namespace

SeriesRowView::SeriesRowView(const PortDetails& port, QWidget* parent)
    : QFrame(parent),
      m_port(port.name),
      m_summary(port.Summary()),
      m_tick(new QCheckBox(port.name, this)),
      m_description(new QLabel(this)),
      m_label(new QLineEdit(this)),
      m_step(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_result(new QLabel(this)),
      m_cause(new ElidingLabel(this)),
      m_start(new QPushButton(this)) {
    setObjectName(QStringLiteral("SeriesRow_") + port.name);
    setFrameShape(QFrame::StyledPanel);
    m_tick->setObjectName(QStringLiteral("Tick"));
    m_description->setObjectName(QStringLiteral("Description"));
    m_label->setObjectName(QStringLiteral("Label"));
    m_step->setObjectName(QStringLiteral("Step"));
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_result->setObjectName(QStringLiteral("Result"));
    m_cause->setObjectName(QStringLiteral("Cause"));
    m_start->setObjectName(QStringLiteral("Start"));

    // Fixed widths keep these columns in line from row to row, and stop them shifting as their
    // texts change.
    m_label->setFixedWidth(kLabelWidth);
    m_step->setFixedWidth(kStepWidth);
    m_result->setFixedWidth(kResultWidth);
    QFont big = m_result->font();
    big.setPixelSize(kResultPixels);
    big.setBold(true);
    m_result->setFont(big);
    m_progress->setTextVisible(true);
    m_progress->setRange(0, kPercent);
    m_progress->hide();
    // Ignoring the width hint keeps a long cause from widening the row: the label takes just what
    // the layout leaves it.
    m_cause->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(6, 4, 6, 4);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tick);
    top->addWidget(m_description, 1);
    top->addWidget(m_label);
    top->addWidget(m_start);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_step);
    bottom->addWidget(m_result);
    // The bar and the cause have the same stretch because they take turns in one place: whichever
    // is shown, the other is hidden.
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_cause, 1);
    lines->addLayout(top);
    lines->addLayout(bottom);

    connect(m_tick, &QCheckBox::toggled, this, &SeriesRowView::tickChanged);
    connect(m_start, &QPushButton::clicked, this, &SeriesRowView::startAsked);
    retranslate();
    refreshButton();
}

bool SeriesRowView::ticked() const {
    return m_tick->isChecked();
}

// An adapter that is gone stays disabled even when the caller allows ticking.
void SeriesRowView::setTickable(bool tickable) {
    m_tick->setEnabled(tickable && !m_gone);
}

void SeriesRowView::setGone(bool gone) {
    m_gone = gone;
    retranslate();
    // A followed row keeps its tick. Unticking emits tickChanged, but only if the box was ticked.
    if (gone && !m_row) m_tick->setChecked(false);
    m_tick->setEnabled(!gone);
}

// Returns an empty string when labels are not typed, and then leaves the field alone, as it shows
// the module's own label. Surrounding spaces are dropped, so a blank entry also comes back empty.
QString SeriesRowView::takeTypedLabel() {
    if (!m_labelTyped) return {};
    const QString label = m_label->text().trimmed();
    m_label->clear();
    return label;
}

void SeriesRowView::setLabelTyped(bool typed) {
    m_labelTyped = typed;
    m_label->setReadOnly(!typed);
    // While a row is followed the text may be the label of the module on it, so it stays.
    if (!typed && !m_row) m_label->clear();
    retranslate();
}

void SeriesRowView::retranslate() {
    m_description->setText(m_gone ? tr("%1 (отключён)").arg(m_summary) : m_summary);
    m_label->setPlaceholderText(m_labelTyped ? tr("метка") : QString());
    m_label->setToolTip(m_labelTyped ? tr("Метка следующего прибора: номер объекта или счёта")
                                     : tr("Метка прибора"));
    m_start->setText(tr("Пуск"));
    m_start->setToolTip(tr("Начать настройку прибора на этом адаптере сейчас (Enter)"));
    if (m_row) {
        if (m_row->phase() == SeriesRow::Phase::Waiting)
            showStep(SeriesRow::NextModuleText());
        else if (m_row->phase() == SeriesRow::Phase::Idle)
            showAwaitingStart();
        else if (m_row->phase() == SeriesRow::Phase::Working)
            showStep(SeriesSequence::StageText(m_row->stage()));
        // During work last() is still the previous module's record, whose result was cleared on
        // Connecting; showing it here would bring it back.
        if (m_row->last() && m_row->phase() != SeriesRow::Phase::Working)
            showResult(*m_row->last());
    }
}

void SeriesRowView::showAwaitingStart() {
    showStep(tr("Начнёт по кнопке «Пуск» или Enter"));
}

void SeriesRowView::showStep(const QString& text) {
    m_step->setText(text);
}

void SeriesRowView::showResult(const SeriesRecord& record) {
    m_progress->hide();
    m_cause->show();
    m_result->setText(SeriesSequence::OutcomeText(record.outcome).toUpper());
    QPalette palette = m_result->palette();
    const QColor background = palette.color(QPalette::Window);
    QColor colour = palette.color(QPalette::WindowText);
    if (record.outcome == SeriesSequence::Outcome::Passed) colour = QColor(0, 128, 0);
    if (record.outcome == SeriesSequence::Outcome::Failed) colour = QColor(200, 0, 0);
    palette.setColor(QPalette::WindowText, Legible(colour, background, kLegibleRatio));
    m_result->setPalette(palette);
    m_cause->setText(record.cause);
    m_cause->setToolTip(record.cause);
}

// The enabled state set here also gates the Enter key in keyPressEvent, so both ways of starting
// obey one rule.
void SeriesRowView::refreshButton() {
    const bool startable =
        m_row && !m_row->stopping() &&
        (m_row->phase() == SeriesRow::Phase::Waiting || m_row->phase() == SeriesRow::Phase::Idle);
    m_start->setEnabled(startable);
}

// Drops the old row's connections first; otherwise its signals would still reach this view, and
// following the same row twice would run each handler twice. The button is refreshed before the
// null check, so following nullptr disables it. The texts on show stay as they are until a signal
// or the caller changes them.
void SeriesRowView::follow(SeriesRow* row) {
    if (m_row) disconnect(m_row, nullptr, this, nullptr);
    m_row = row;
    refreshButton();
    if (!row) return;
    connect(row, &SeriesRow::stageEntered, this, [this](SeriesSequence::Stage stage) {
        if (stage == SeriesSequence::Stage::Connecting) {
            // A new module: the last one's result goes.
            m_result->clear();
            m_cause->clear();
            m_cause->setToolTip({});
            // A typed label must survive this point: it is meant for the module now connecting and
            // may not have been taken yet.
            if (!m_labelTyped) m_label->clear();
        }
        if (stage != SeriesSequence::Stage::Flashing) {
            m_progress->hide();
            m_cause->show();
        }
        showStep(SeriesSequence::StageText(stage));
    });
    connect(row, &SeriesRow::moduleFound, this,
            [this](const QString& label) { m_label->setText(label); });
    connect(row, &SeriesRow::progress, this, [this](int position, int maximum) {
        // isHidden() tells whether the bar itself was hidden; isVisible() would also be false
        // whenever the window is not showing, and the swap would repeat on each signal.
        if (m_progress->isHidden()) {
            m_cause->hide();
            m_progress->show();
        }
        // In whole percents: a bar repaints at once on every value that moves it, and sixteen
        // rows repainting at every block would hold up the loop that sends the next blocks.
        const int percent = maximum > 0 ? int(qint64(position) * kPercent / maximum) : 0;
        // For a maximum of 1000, positions 500 to 509 all give 50, so the bar is set once for the
        // ten. The product is taken in 64 bits because a position above about 21 million times 100
        // would overflow an int. A maximum of zero gives 0.
        if (percent != m_progress->value()) m_progress->setValue(percent);
    });
    connect(row, &SeriesRow::moduleFinished, this, [this](const SeriesRecord& record) {
        showResult(record);
        showStep(SeriesSequence::StageText(SeriesSequence::Stage::Done));
        // Empties the field for the next module's label. When labels are not typed, the finished
        // module's label stays until the next one connects.
        if (m_labelTyped) m_label->clear();
    });
    connect(row, &SeriesRow::waitingForNext, this,
            [this] { showStep(SeriesRow::NextModuleText()); });
    connect(row, &SeriesRow::stopped, this,
            [this] { showStep(SeriesSequence::OutcomeText(SeriesSequence::Outcome::Stopped)); });
    connect(row, &SeriesRow::changed, this, &SeriesRowView::refreshButton);
}

// Receives Enter when the focused child leaves it unhandled. If the row cannot start, the key goes
// on to the base class like any other.
void SeriesRowView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_start->isEnabled()) {
        emit startAsked();
        return;
    }
    QFrame::keyPressEvent(event);
}
