// The "Topic Planner" tab: topic change, area filters and the activity preview with its page buttons.
#include "app/Unit1.h"

#include "app/ActivityPages.h"
#include "app/TopicList.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKEngineError.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpFiler.h"
#include "report/output/VpRenderPreview.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMMsg.h"
#include "ui/controls/ELMSBtn.h"

namespace {

// The code each area button 0 to 5 filters on: the area its caption names ("Communication" is communication,
// language and literacy; the other five are their captions' initials).
const char* const kAreaCodes[6] = {"CLL", "CD", "MD", "PSED", "PD", "KUW"};
const char* const kAllAreasTitle = "All Areas";

// A text field of the current activity; a topic without activities has none, and its fields read as empty.
AnsiString ActivityText(TOAKTable* topic, const AnsiString& field) {
    return topic->IsEmpty() ? AnsiString() : topic->FieldByName(field)->GetAsString();
}

// Reads every activity of the topic through a table of its own, as the topic table would show them; raises what
// the database raises when the topic cannot be read.
void ReadWholeTopic(const TOAKTable& shown, const AnsiString& topic) {
    TOAKTable probe(nullptr);
    probe.SetDatabaseName(shown.GetDatabaseName());
    probe.SetTableName(topic);
    probe.SetIndexName(shown.GetIndexName());
    probe.Open();
    for (probe.First(); !probe.GetEof(); probe.Next())
        for (int32_t f = 0; f < probe.GetFieldCount(); ++f) probe.GetFields()[f]->GetAsString();
}

// The text after "ErrorMessage: " in a read failure the system reported, empty when there is none.
AnsiString SystemReadError(const AnsiString& message) {
    if (message.find("Cannot Read from file") == AnsiString::npos) return AnsiString();
    const AnsiString head = "ErrorMessage: ";
    const size_t at = message.find(head);
    if (at == AnsiString::npos) return AnsiString();
    AnsiString cause = message.substr(at + head.size());
    const size_t code = cause.find(" - Native error:");
    if (code != AnsiString::npos) cause = cause.substr(0, code);
    return cause;
}

}  // namespace

bool InUseByAnotherProgram(const std::exception& error) {
    const auto* engine = dynamic_cast<const EOAKEngineError*>(&error);
    return (engine && (engine->GetErrorCode() == -12 || engine->GetErrorCode() == -13)) ||
           AnsiString(error.what()).find("is locked") != AnsiString::npos;
}

AnsiString TopicReadFailure(const AnsiString& topic, const std::exception& error) {
    const AnsiString message = error.what();
    if (InUseByAnotherProgram(error))
        return Format(
            "The topic \"%s\" could not be read: another program is using it just now. Try again when it "
            "has finished.",
            {topic});
    const AnsiString cause = SystemReadError(message);
    if (!cause.empty())
        return Format(
            "The topic \"%s\" could not be read: the computer could not read the data file from its disk "
            "(%s).",
            {topic, cause});
    return Format("The topic \"%s\" could not be read. The data file may be damaged.", {topic});
}

void TForm1::ELMLabeledListComboBox1DropDownAccept(TObject*) {
    const AnsiString chosen = ELMLabeledListComboBox1->GetText();
    if (chosen != CurrentTopic) {
        // Another topic empties the Topic List, which cannot be when it can only be read.
        if (!OAKTable2->GetCanModify()) {
            ELMLabeledListComboBox1->SetText(CurrentTopic);
            if (FTopicListUnwritable)
                throw Exception(Format("Kelbor cannot write to the data file \"%s\", so the Topic List can only be "
                                       "read here and the topic cannot be changed.",
                                       {ExtractFileName(OAKDatabase2->GetDatabaseFileName())}));
            throw Exception(
                "The Topic List is in use by another program and can only be read here, so the topic cannot be "
                "changed.");
        }
        if (ELMMessageDlg("This will delete current Topic List", mtWarning, mbOKCancel, 0) == mrCancel) {
            ELMLabeledListComboBox1->SetText(CurrentTopic);
            return;
        }
        // The topic shown, its Topic List and the preview stay as they are unless the new topic reads whole.
        try {
            ReadWholeTopic(*OAKTable1, chosen);
        } catch (const std::exception& e) {
            ELMLabeledListComboBox1->SetText(CurrentTopic);
            throw Exception(TopicReadFailure(chosen, e));
        }
        TellingDiskFull(Format("The Topic List was not emptied, and the topic stays \"%s\".", {CurrentTopic}), [&] {
            try {
                ClearTopicList();
            } catch (...) {
                ELMLabeledListComboBox1->SetText(CurrentTopic);
                throw;
            }
        });
        TopicListTopic = chosen;
    }
    OAKDatabase1->Close();
    OAKTable1->SetTableName(chosen);
    CurrentTopic = chosen;
    ELMLabeledListComboBox1->SetText(chosen);
    // A new topic starts on its first page: a page left over from the last one may not exist here.
    VrVPSWriter1->SetFirstPage(1);
    OAKTable1->Open();
    RefreshActivityPreview();
}

bool TForm1::TopicsFileOpens(AnsiString& cause) {
    if (!OAKDatabase1->GetConnected()) {
        cause = FTopicsUnopened;
        return false;
    }
    TStrings* topics = ELMLabeledListComboBox1->GetItems();
    AnsiString firstFailure;
    try {
        OAKDatabase1->GetTableNames(*topics);
        for (int i = 0; i < topics->GetCount(); ++i) {
            try {
                ReadWholeTopic(*OAKTable1, topics->Get(i));
                return true;
            } catch (const std::exception& e) {
                if (InUseByAnotherProgram(e)) throw;
                if (firstFailure.empty()) firstFailure = e.what();
            }
        }
    } catch (const std::exception& e) {
        if (InUseByAnotherProgram(e)) throw;
        cause = e.what();
        return false;
    }
    cause =
        topics->GetCount() == 0 ? AnsiString("it holds no topic") : "none of its topics can be read: " + firstFailure;
    return false;
}

void TForm1::OpenSavedTopic() {
    const AnsiString saved = CurrentTopic;
    AnsiString failure;
    try {
        ReadWholeTopic(*OAKTable1, saved);
    } catch (const std::exception& e) {
        failure = TopicReadFailure(saved, e);
    }
    if (failure.empty()) {
        ELMLabeledListComboBox1DropDownAccept(this);
        return;
    }
    // As a topic chosen later: the Topic List keeps its plans and the header its topic and dates; the planner
    // shows the first topic it can read.
    TStrings* topics = ELMLabeledListComboBox1->GetItems();
    for (int i = 0; i < topics->GetCount(); ++i) {
        const AnsiString topic = topics->Get(i);
        if (AnsiSameText(topic, saved)) continue;
        try {
            ReadWholeTopic(*OAKTable1, topic);
        } catch (const std::exception&) {
            continue;
        }
        CurrentTopic = topic;
        ELMLabeledListComboBox1->SetText(topic);
        ELMLabeledListComboBox1DropDownAccept(this);
        // A topic the rebuild lost is told with the rest of what it lost, in one message; being gone, it is no
        // longer the saved topic: the one shown is, with the Topic List's plans.
        if (TopicLostInRepair(saved)) {
            TopicListTopic = topic;
            FOpenedInstead =
                Format("Kelbor shows the topic \"%s\" instead, and keeps the Topic List's plans with it.", {topic});
        } else {
            AskOverPlanner(failure + " " +
                               Format("Kelbor shows the topic \"%s\" instead; the Topic List keeps the plans of "
                                      "\"%s\".",
                                      {topic, saved}),
                           mtWarning, TMsgDlgButtons{mbOK});
        }
        return;
    }
    throw Exception(failure + " No other topic could be read either.");
}

void TForm1::ClearTopicList() {
    OAKTable2->Close();
    try {
        OAKTable2->EmptyTable();
    } catch (...) {
        // An emptying that failed (a full disk) leaves the plans, which stay on show.
        OAKTable2->Open();
        throw;
    }
    OAKTable2->Open();
}

void TForm1::SetAreaFilter(const AnsiString& code) {
    OAKTable1->SetFilterText(code.empty() ? AnsiString() : "Area = '" + code + "'");
    // The activity now current is another one: show it from its first page.
    VrVPSWriter1->SetFirstPage(1);
    RefreshActivityPreview();
}

void TForm1::RefreshActivityPreview() {
    TVeroProjectManager* manager = VrProject1->GetProjectManager();
    VrProject1->Open();
    if (const int32_t lastPage = LinkActivityPages(*manager, *OAKTable1)) VrVPSWriter1->SetLastPage(lastPage);
    FPreviewStream = std::make_unique<TMemoryStream>();
    VrVPSWriter1->SetStream(FPreviewStream.get());
    VrProject1->SetParam("Title", OAKTable1->GetTableName());
    VrProject1->Execute();
    FPreviewStream->SetPosition(0);
    VrRenderPreview1->Render(FPreviewStream.get());
    VrProject1->Close();
    const bool morePages = !ActivityText(OAKTable1, "EL1").empty();
    for (int i = 0; i < 3; ++i) ELMButtonPanel2->GetButtons()->GetItem(i)->SetEnabled(morePages);
}

namespace {

void TitleGrid(TDBGrid* grid, const AnsiString& title) {
    grid->GetColumns()->GetItem(0)->GetTitle()->SetCaption(title);
}

}  // namespace

void TForm1::ELMButtonPanel1Buttons0Click(TObject*) {
    SetAreaFilter(kAreaCodes[0]);
    TitleGrid(DBGrid1, kAreaCodes[0]);
}

void TForm1::ELMButtonPanel1Buttons1Click(TObject*) {
    SetAreaFilter(kAreaCodes[1]);
    TitleGrid(DBGrid1, kAreaCodes[1]);
}

void TForm1::ELMButtonPanel1Buttons2Click(TObject*) {
    SetAreaFilter(kAreaCodes[2]);
    TitleGrid(DBGrid1, kAreaCodes[2]);
}

void TForm1::ELMButtonPanel1Buttons3Click(TObject*) {
    SetAreaFilter(kAreaCodes[3]);
    TitleGrid(DBGrid1, kAreaCodes[3]);
}

void TForm1::ELMButtonPanel1Buttons4Click(TObject*) {
    SetAreaFilter(kAreaCodes[4]);
    TitleGrid(DBGrid1, kAreaCodes[4]);
}

void TForm1::ELMButtonPanel1Buttons5Click(TObject*) {
    SetAreaFilter(kAreaCodes[5]);
    TitleGrid(DBGrid1, kAreaCodes[5]);
}

void TForm1::ELMButtonPanel1Buttons6Click(TObject*) {
    SetAreaFilter(AnsiString());
    TitleGrid(DBGrid1, kAllAreasTitle);
}

void TForm1::DBGrid1CellClick(TColumn*) {
    VrVPSWriter1->SetFirstPage(1);
    RefreshActivityPreview();
}

void TForm1::ELMButtonPanel2Buttons1Click(TObject*) {
    VrVPSWriter1->SetFirstPage(1);
    RefreshActivityPreview();
}

void TForm1::ELMButtonPanel2Buttons2Click(TObject*) {
    if (VrVPSWriter1->GetFirstPage() >= VrVPSWriter1->GetLastPage()) return;
    VrVPSWriter1->SetFirstPage(VrVPSWriter1->GetFirstPage() + 1);
    RefreshActivityPreview();
}

void TForm1::ELMButtonPanel2Buttons0Click(TObject*) {
    if (VrVPSWriter1->GetFirstPage() <= 1) return;
    VrVPSWriter1->SetFirstPage(VrVPSWriter1->GetFirstPage() - 1);
    RefreshActivityPreview();
}
