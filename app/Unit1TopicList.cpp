// The "Topic List" tab: sending activities to the short-term plans, clearing and printing them, the topic plan.
#include "app/Unit1.h"

void TForm1::ELMButtonPanel1Buttons7Click(TObject*) {}

void TForm1::ELMDBNavigator1CustomButtons0Click(TObject*) {}

void TForm1::ELMTabSheet2Show(TObject*) {}

void TForm1::ELMDBNavigator1NavBtnClick(TObject*, TELMNavigateBtn) {}

void TForm1::ELMSpeedButton2Click(TObject*) {}

void TForm1::ELMSpeedButton1Click(TObject*) {}

void TForm1::UpdateTopicListButtons() {}

void TForm1::PrintShortTermPlan() {}

void TForm1::PrintTopicPlan() {}
