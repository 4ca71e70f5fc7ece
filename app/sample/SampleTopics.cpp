#include "app/sample/SampleTopics.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/sample/EmbeddedFile.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Exceptions.h"
#include "app/sample/SampleDataWriter.h"
#include "app/sample/SampleSources.h"

// Written by cmake/EmbedFiles.cmake from data/topics/*.txt.
extern const TEmbeddedFile kSampleTopicSources[];
extern const size_t kSampleTopicSourcesCount;

void WriteSampleTopicsFile(const AnsiString& fileName) {
    std::vector<TSampleTopic> topics;
    std::vector<TSourceError> errors;
    for (size_t i = 0; i < kSampleTopicSourcesCount; ++i) {
        const TEmbeddedFile& source = kSampleTopicSources[i];
        topics.push_back(ParseTopicSource(std::string_view(reinterpret_cast<const char*>(source.Bytes), source.Size),
                                          source.Name, errors));
    }
    // The build checks the same sources; a program built from broken ones still says so instead of writing them.
    if (!errors.empty()) throw Exception("the sample topics built into Kelbor cannot be read: " + errors[0].Text());
    try {
        WriteTopicsFile(fileName, topics);
    } catch (...) {
        DeleteFile(fileName);
        RemoveJournalFile(OAKJournalFileName(fileName));
        throw;
    }
}
