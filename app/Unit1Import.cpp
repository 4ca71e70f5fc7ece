// Import of the topic files waiting in the "Loaded" folder into the main database, at start-up: the form's
// components handed to the import (TopicImport.h), a file that is not imported told over the planner's window.
#include "app/TopicImport.h"
#include "app/Unit1.h"
#include "platform/gui/FileListBox.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/os/FileUtils.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMMsg.h"

namespace {

TTopicImport FormTopicImport(TForm1& form) {
    return TTopicImport(
        *form.OAKDatabase1, *form.OAKTable1, *form.ELMLabeledListComboBox1->GetItems(),
        form.FileListBox1->GetDirectory(), GetDataFolder() + "/data.OAK",
        [&form](const AnsiString& message) { form.AskOverPlanner(message, mtWarning, TMsgDlgButtons{mbOK}); });
}

}  // namespace

void TForm1::ImportLoadedTopics() { FormTopicImport(*this).ImportLoadedTopics(); }

void TForm1::ImportTopicFile(const AnsiString& fileName) { FormTopicImport(*this).ImportTopicFile(fileName); }
