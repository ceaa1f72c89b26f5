// Comparing settings from the main window: the controls, the module's settings as last read
// or written, settings files and history records, two at a time; a side's values go into the
// controls as "Загрузить" puts a file's there, and nothing is sent to the module.
#include <memory>
#include <vector>

#include "settings/SettingsCompare.h"
#include "settings/window/CompareFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"

CompareChoices TMainForm::CompareOffer() const {
    CompareChoices offer;
    offer.window = WindowSide(CurrentSettings());
    // What the change marks compare with: no read is made for the comparison, which would
    // replace the controls.
    if (m_moduleSettings) {
        offer.module = ModuleSide(FPort, ModuleVersion(), *m_moduleSettings, m_moduleVerBef33);
        offer.module->source.remembered = true;
    }
    offer.history = m_history.List();
    offer.fileFolder = FileDialogStart();
    return offer;
}

void TMainForm::mnuCompareClick() {
    CompareChoices offer = CompareOffer();
    // The window against the module when one was read; else against the newest record.
    CompareSide other = offer.window;
    if (offer.module) {
        other = *offer.module;
    } else {
        for (const HistoryEntry& entry : offer.history) {
            if (entry.event == HistoryEvent::Log) continue;
            if (const SideLoad load = LoadHistorySide(entry); load.ok()) other = *load.side;
            break;
        }
    }
    OpenCompare(offer.window, other);
}

void TMainForm::CompareHistory(const QList<HistoryEntry>& chosen) {
    if (chosen.isEmpty()) return;
    std::vector<CompareSide> sides;
    for (const HistoryEntry& entry : chosen) {
        const SideLoad load = LoadHistorySide(entry);
        if (!load.ok()) {
            ShowMessage(true, load.error);
            return;
        }
        sides.push_back(*load.side);
    }
    // Two records: the older as A, so that "A → B" reads as what changed since.
    if (sides.size() >= 2) {
        OpenCompare(sides[1], sides[0]);
        return;
    }
    // One: against the module when one was read, else against the window.
    const CompareChoices offer = CompareOffer();
    OpenCompare(sides[0], offer.module ? *offer.module : offer.window);
}

void TMainForm::OpenCompare(const CompareSide& a, const CompareSide& b) {
    auto dialog = std::make_unique<TCompareForm>(CompareOffer(), a, b, this);
    const int result = Prompts::current().execModal(dialog.get());
    if (!dialog->PickedFile().isEmpty()) RememberFileDialogFolder(dialog->PickedFile());
    if (result != QDialog::Accepted || !dialog->ChosenSide()) return;
    LoadComparedSide(*dialog->ChosenSide());
}

void TMainForm::LoadComparedSide(const CompareSide& side) {
    ShowSettings(LoadedOnto(side, CurrentSettings()));
    // A file's port goes with it, as "Загрузить" takes it, and the load is kept.
    if (side.filePort) {
        FPort = *side.filePort;
        KeepHistory(HistoryEvent::Load, CurrentSettings());
    }
}
