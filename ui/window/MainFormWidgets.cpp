#include "ui/window/MainFormWidgets.h"

#include "ui_MainFormUnit.h"

SettingsWidgets SettingsWidgetsOf(const Ui::TMainForm* f) {
    SettingsWidgets widgets;
    const auto put = [&widgets](EntryId id, EntryWidgets entry) {
        widgets[static_cast<std::size_t>(id)] = std::move(entry);
    };
    put(EntryId::HShCountCB, {f->lblHShCount, f->HShCountCB, {}});
    put(EntryId::SpeedCB, {f->lblSpeed, f->SpeedCB, {}});
    put(EntryId::RBlenHS,
        {f->GroupBox2, nullptr, {f->RBlenHS0, f->RBlenHS1, f->RBlenHS2, f->RBlenHS3}});
    put(EntryId::CBhs0, {f->lblHs0, f->CBhs0, {}});
    put(EntryId::CBhs1, {f->lblHs1, f->CBhs1, {}});
    put(EntryId::CBhs2, {f->lblHs2, f->CBhs2, {}});
    put(EntryId::RBwaitHS,
        {f->GroupBox3,
         nullptr,
         {f->RBwaitHS0, f->RBwaitHS1, f->RBwaitHS2, f->RBwaitHS3, f->RBwaitHS4, f->RBwaitHS5}});
    put(EntryId::RBlenKO,
        {f->GroupBox4,
         nullptr,
         {f->RBlenKO0, f->RBlenKO1, f->RBlenKO2, f->RBlenKO3, f->RBlenKO4, f->RBlenKO5}});
    put(EntryId::RBwaitKO, {f->GroupBox5, nullptr, {f->RBwaitKO0, f->RBwaitKO1, f->RBwaitKO2}});
    put(EntryId::RBzum, {f->GroupBox6, nullptr, {f->RBzum0, f->RBzum1}});
    put(EntryId::RBnum, {f->GroupBox7, nullptr, {f->RBnum0, f->RBnum1}});
    put(EntryId::RBup, {f->GroupBox8, nullptr, {f->RBup0, f->RBup1}});
    return widgets;
}
