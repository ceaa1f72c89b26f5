/*
 * Fills both combo boxes from one list of choices, turns a picked choice into a loaded side and
 * redraws the table from the two sides. The constructor adds the choices, selects the two given
 * sides and only then connects the boxes. Afterwards a pick runs through Picked, Resolve, Select
 * and ShowComparison in that order. Each box item carries the index of its choice in m_choices, so
 * choices may be appended or replaced in place, but not removed or reordered. Select is where
 * m_current and m_sides change, and ShowComparison reads m_sides.
 */
#include "settings/window/CompareFormUnit.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "ui/window/common/Prompts.h"
#include "ui_CompareFormUnit.h"

namespace {

constexpr char kIniFilter[] = "Ini File|*.ini";
// How much of the selection colour a differing row takes over the table's own: enough to
// stand out, little enough that the palette's text stays legible on it, dark or light.
constexpr double kMarkShare = 0.3;

// Moves each channel linearly from base towards over: share 0 gives base, 1 gives over. With base
// 1.0, over 0.2 and share 0.3 a channel becomes 1.0 - 0.8 * 0.3 = 0.76. The alpha of both colours
// is ignored and the result is opaque.
QColor Mix(const QColor& base, const QColor& over, double share) {
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * share,
                            base.greenF() + (over.greenF() - base.greenF()) * share,
                            base.blueF() + (over.blueF() - base.blueF()) * share);
}

// A history record as the boxes name it, before it is read.
CompareSource RecordSource(const HistoryEntry& entry) {
    CompareSource source;
    source.kind = CompareSource::Kind::History;
    source.path = entry.path;
    source.time = entry.time;
    source.event = entry.event;
    source.port = entry.port;
    source.version = entry.version;
    return source;
}

// The window and the module each exist once, so their kind alone identifies them; files and
// history records are told apart by path.
bool SameSource(const CompareSource& a, const CompareSource& b) {
    if (a.kind != b.kind) return false;
    return a.kind == CompareSource::Kind::Window || a.kind == CompareSource::Kind::Module ||
           a.path == b.path;
}

}  // namespace

TCompareForm::TCompareForm(CompareChoices choices, const CompareSide& a, const CompareSide& b,
                           QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCompareForm>()), m_offer(std::move(choices)) {
    ui->setupUi(this);
    m_boxes = {ui->SourceA, ui->SourceB};

    // The order of these calls is the order of the items in the boxes. With a module the numbers
    // are window 0, module 1, "Файл…" 2 and records from 3; without one "Файл…" is 1 and records
    // start at 2.
    AddChoice({Choice::Kind::Ready, m_offer.window, {}});
    if (m_offer.module) AddChoice({Choice::Kind::Ready, *m_offer.module, {}});
    AddChoice({Choice::Kind::PickFile, {}, {}});
    for (const HistoryEntry& entry : m_offer.history) {
        if (entry.event != HistoryEvent::Log) AddChoice({Choice::Kind::Record, {}, entry});
    }
    // Needs the choices above: ChoiceOf looks the side up among them and adds an item only when it
    // finds none. It returns a Ready choice, as Select requires.
    Select(0, ChoiceOf(a));
    Select(1, ChoiceOf(b));

    for (int i = 0; i < 2; ++i) {
        // Boxes also change their index when code selects or inserts items; m_selecting keeps
        // those changes from being taken for a pick by the user.
        connect(m_boxes[i], &QComboBox::currentIndexChanged, this, [this, i] {
            if (!m_selecting) Picked(i);
        });
    }
    QHeaderView* header = ui->CompareTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    ui->CompareTable->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    connect(ui->LoadA, &QPushButton::clicked, this, [this] { Load(0); });
    connect(ui->LoadB, &QPushButton::clicked, this, [this] { Load(1); });
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    ShowComparison();
}

// Defined here because the unique_ptr needs the complete Ui::TCompareForm to delete it, and the
// header only declares that type.
TCompareForm::~TCompareForm() = default;

const CompareSide& TCompareForm::side(int index) const {
    // The index is not checked and must be 0 or 1. The reference follows the side: a later Select
    // overwrites the object behind it.
    return m_sides[static_cast<size_t>(index)];
}

void TCompareForm::AddChoice(const Choice& choice, int at) {
    // The number is the place in m_choices, not the row in the box. A file put in the middle of a
    // box still gets the highest number so far.
    const int number = static_cast<int>(m_choices.size());
    m_choices.append(choice);
    QString text;
    switch (choice.kind) {
        case Choice::Kind::Ready:
            text = choice.side.source.title();
            break;
        case Choice::Kind::Record:
            text = RecordSource(choice.entry).title();
            break;
        case Choice::Kind::PickFile:
            text = tr("Файл…");
            break;
    }
    // The first insertion into an empty box makes that item current, and an insertion above the
    // current item shifts its index; both emit currentIndexChanged. The former flag value is
    // restored, so a caller that had already raised it finds it still raised.
    const bool selecting = m_selecting;
    m_selecting = true;
    for (QComboBox* box : m_boxes) {
        // Both boxes get the item at the same row, which lets ChoiceOf look for rows in the first
        // box alone.
        box->insertItem(at < 0 ? box->count() : at, text, number);
        box->setItemData(box->findData(number), text, Qt::ToolTipRole);
    }
    m_selecting = selecting;
}

int TCompareForm::ChoiceOf(const CompareSide& side) {
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const Choice& choice = m_choices[i];
        if (choice.kind == Choice::Kind::Ready && SameSource(choice.side.source, side.source))
            return static_cast<int>(i);
        if (choice.kind == Choice::Kind::Record &&
            side.source.kind == CompareSource::Kind::History &&
            choice.entry.path == side.source.path) {
            // A record that has already been read takes the place of its unread entry. The number
            // stays the same, so the items in both boxes remain valid, and a later pick needs no
            // second read.
            m_choices[i] = {Choice::Kind::Ready, side, {}};
            return static_cast<int>(i);
        }
    }
    // A file goes with the files, after "Файл…"; anything else at the end.
    int at = -1;
    if (side.source.kind == CompareSource::Kind::File) {
        for (int item = 0; item < m_boxes[0]->count(); ++item) {
            // A new file goes directly below "Файл…", above files picked earlier: with "Файл…" in
            // row 2 each new one is inserted at row 3.
            if (m_choices[m_boxes[0]->itemData(item).toInt()].kind == Choice::Kind::PickFile)
                at = item + 1;
        }
    }
    AddChoice({Choice::Kind::Ready, side, {}}, at);
    return static_cast<int>(m_choices.size() - 1);
}

void TCompareForm::Picked(int index) {
    const std::optional<int> resolved = Resolve(m_boxes[index]->currentData().toInt());
    // Back to what it showed when nothing could be read.
    Select(index, resolved.value_or(m_current[index]));
    if (resolved) ShowComparison();
}

// A Ready choice comes back at once. A record is read on its first pick and becomes Ready; if the
// read fails it stays a Record, so picking it again tries again. "Файл…" goes on to the file
// dialog below and yields the number of another choice.
std::optional<int> TCompareForm::Resolve(int choice) {
    switch (m_choices[choice].kind) {
        case Choice::Kind::Ready:
            return choice;
        case Choice::Kind::Record: {
            const SideLoad load = LoadHistorySide(m_choices[choice].entry);
            if (!load.ok()) {
                Prompts::current().message(this, MessageKind::Error, load.error);
                return std::nullopt;
            }
            m_choices[choice] = {Choice::Kind::Ready, *load.side, {}};
            return choice;
        }
        case Choice::Kind::PickFile:
            break;
    }
    FileDialogSpec spec;
    spec.folder = m_pickedFile.isEmpty() ? m_offer.fileFolder : QFileInfo(m_pickedFile).path();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().openFileName(this, spec);
    if (name.isEmpty()) return std::nullopt;
    // Remembered before the file is read, so the next dialog opens in its folder even when the
    // reading fails.
    m_pickedFile = name;
    const SideLoad load = LoadFileSide(name);
    if (!load.ok()) {
        Prompts::current().message(this, MessageKind::Error, load.error);
        return std::nullopt;
    }
    return ChoiceOf(*load.side);
}

// The choice must be Ready: the side of a Record or PickFile choice is still empty and would be
// compared as such.
void TCompareForm::Select(int index, int choice) {
    m_selecting = true;
    // findData turns the choice number into the current row, which shifts as files are inserted.
    m_boxes[index]->setCurrentIndex(m_boxes[index]->findData(choice));
    m_selecting = false;
    m_current[index] = choice;
    m_sides[index] = m_choices[choice].side;
    m_boxes[index]->setToolTip(m_sides[index].source.title());
}

// Rebuilds the whole table from m_sides, so it has to follow every change of a side. Table row n
// shows m_comparison.rows[n]; setItem hands each new item to the table, which deletes the one it
// replaces.
void TCompareForm::ShowComparison() {
    m_comparison = CompareSides(m_sides[0], m_sides[1]);
    QTableWidget* table = ui->CompareTable;
    table->setHorizontalHeaderLabels({tr("Параметр"),
                                      QStringLiteral("A: ") + m_sides[0].source.shortTitle(),
                                      QStringLiteral("B: ") + m_sides[1].source.shortTitle()});
    table->horizontalHeaderItem(1)->setToolTip(m_sides[0].source.title());
    table->horizontalHeaderItem(2)->setToolTip(m_sides[1].source.title());
    table->setRowCount(static_cast<int>(m_comparison.rows.size()));

    const QPalette colours = table->palette();
    // Taken from the palette on each redraw, so the marking fits the colours the table has at that
    // moment.
    const QColor marked =
        Mix(colours.color(QPalette::Base), colours.color(QPalette::Highlight), kMarkShare);
    for (int row = 0; row < table->rowCount(); ++row) {
        const CompareRow& entry = m_comparison.rows[row];
        const QStringList texts{entry.caption, entry.a, entry.b};
        QString mark;
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(texts[column]);
            QFont font = table->font();
            switch (entry.state) {
                case CompareRow::State::Differs:
                    font.setBold(true);
                    item->setBackground(marked);
                    item->setForeground(colours.color(QPalette::Text));
                    mark = QStringLiteral("≠");
                    break;
                case CompareRow::State::NotCompared:
                    // Just the value cell that holds the placeholder is greyed. The caption and a
                    // real value on the other side keep their normal look, and the mark stays
                    // empty.
                    if (texts[column] == NotCarriedText() && column > 0) {
                        font.setItalic(true);
                        item->setForeground(colours.color(QPalette::PlaceholderText));
                    }
                    break;
                case CompareRow::State::Same:
                    mark = QStringLiteral("=");
                    break;
            }
            item->setFont(font);
            table->setItem(row, column, item);
        }
        // An empty mark needs an item as well: without one the header would show the row number.
        table->setVerticalHeaderItem(row, new QTableWidgetItem(mark));
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();

    const int differing = m_comparison.differing();
    // Rows that could not be compared are left out of the total. With 3 differing, 20 equal and 2
    // not compared the summary says 3 of 23 and then adds the 2 separately.
    const int compared = differing + m_comparison.count(CompareRow::State::Same);
    QString summary = differing == 0 ? NoDifferencesText()
                                     : tr("Различаются: %1 из %2").arg(differing).arg(compared);
    if (const int skipped = m_comparison.count(CompareRow::State::NotCompared); skipped > 0)
        summary +=
            QStringLiteral("; ") + tr("не сравнивались (нет в прошивке прибора): %1").arg(skipped);
    ui->Summary->setText(summary);
    // The window's own values are in it already.
    ui->LoadA->setEnabled(m_sides[0].source.kind != CompareSource::Kind::Window);
    ui->LoadB->setEnabled(m_sides[1].source.kind != CompareSource::Kind::Window);
}

void TCompareForm::Load(int index) {
    // Stored before the dialog closes, because OpenCompare reads it afterwards. Closing by the
    // other button leaves m_chosen empty.
    m_chosen = m_sides[static_cast<size_t>(index)];
    accept();
}
