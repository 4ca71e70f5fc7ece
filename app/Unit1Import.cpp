// Import of the topic files waiting in the "Loaded" folder into the main database, at start-up.
#include "app/Unit1.h"

void TForm1::ImportLoadedTopics() {}

void TForm1::ImportTopicFile(const AnsiString&) {}
