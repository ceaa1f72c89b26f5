// "Сравнение настроек": two parameter sets side by side, every entry of both generations, the
// differing ones first and marked. Either side may be switched to the window's controls, the
// module, a settings file or a history record; one side's values can be loaded into the
// window (nothing is sent to the module).
#pragma once

#include <QDialog>
#include <QList>
#include <array>
#include <memory>
#include <optional>

#include "settings/SettingsCompare.h"
#include "settings/SettingsHistory.h"

namespace Ui {
class TCompareForm;
}
class QComboBox;

// What the sides can be switched to.
struct CompareChoices {
    CompareSide window;                 // the controls as the dialog opens
    std::optional<CompareSide> module;  // the module's settings as last read or written
    QList<HistoryEntry> history;        // newest first; exchange logs are left out
    QString fileFolder;                 // where the file dialog opens
};

class TCompareForm : public QDialog {
    Q_OBJECT

public:
    TCompareForm(CompareChoices choices, const CompareSide& a, const CompareSide& b,
                 QWidget* parent = nullptr);
    ~TCompareForm() override;

    Ui::TCompareForm* form() const { return ui.get(); }  // the designed controls
    const CompareSide& side(int index) const;            // 0: A, 1: B
    const SettingsComparison& comparison() const { return m_comparison; }
    // The side the user asked to load into the window; none when the dialog was only closed.
    const std::optional<CompareSide>& ChosenSide() const { return m_chosen; }
    // The settings file picked last in the dialog, for the next file dialog's folder.
    const QString& PickedFile() const { return m_pickedFile; }

private:
    // A side the combo boxes offer: ready, a history record read when picked, or "Файл…".
    struct Choice {
        enum class Kind { Ready, Record, PickFile };
        Kind kind = Kind::Ready;
        CompareSide side;    // Ready
        HistoryEntry entry;  // Record
    };

    void AddChoice(const Choice& choice, int at = -1);
    // The choice showing side, added when none does.
    int ChoiceOf(const CompareSide& side);
    // The side index's box now names: read when it must be, else the box goes back.
    void Picked(int index);
    // The choice that now holds a side read; none when nothing could be read.
    std::optional<int> Resolve(int choice);
    void Select(int index, int choice);
    void ShowComparison();
    void Load(int index);

    std::unique_ptr<Ui::TCompareForm> ui;
    CompareChoices m_offer;
    QList<Choice> m_choices;
    std::array<QComboBox*, 2> m_boxes{};
    std::array<int, 2> m_current{};  // the choice each side shows
    std::array<CompareSide, 2> m_sides;
    SettingsComparison m_comparison;
    std::optional<CompareSide> m_chosen;
    QString m_pickedFile;
    bool m_selecting = false;
};
